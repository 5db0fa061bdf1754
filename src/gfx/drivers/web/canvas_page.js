// The Canvas driver's page side, run on the browser's main thread: the canvas, scaled to the
// window in whole steps and never smoothed, the pictures the driver thread hands over, drawn
// at the next animation frame, and the page's keys, pointer and focus queued for the driver.
// The routines marked 'sync' are called from the driver thread, which waits for them.
// The page finds the canvas as Module.canvas or the element with id "canvas"; it may show the
// frame meter in an element with id "zngfx-stats", and reads it from Module.zngfx.

mergeInto(LibraryManager.library, {
  $ZnCanvas: {
    canvas: null,
    context: null,
    image: null,
    dirtyFirst: 0,
    dirtyEnd: 0,
    frameRequested: false,
    listeners: [],
    cursorVisible: true,

    // Input kinds and key flags of canvas_input.cpp.
    MOVE: 2, LEAVE: 3, BUTTON: 4, WHEEL: 5, FOCUS: 6, CLOSE: 7,

    findCanvas: function() {
      if (typeof document === 'undefined') return null;
      return Module['canvas'] || document.getElementById('canvas');
    },

    // The largest whole multiple of the picture that fits the window, in device pixels.
    fit: function() {
      var c = ZnCanvas.canvas;
      if (!c) return;
      var ratio = window.devicePixelRatio || 1;
      var top = c.getBoundingClientRect().top + window.scrollY;
      var room = Math.max(1, window.innerHeight - top - 40);
      var step = Math.floor(Math.min(window.innerWidth * ratio / c.width, room * ratio / c.height));
      step = Math.max(1, step);
      c.style.width = (c.width * step / ratio) + 'px';
      c.style.height = (c.height * step / ratio) + 'px';
    },

    draw: function() {
      ZnCanvas.frameRequested = false;
      if (!ZnCanvas.context || ZnCanvas.dirtyEnd <= ZnCanvas.dirtyFirst) return;
      var first = ZnCanvas.dirtyFirst;
      ZnCanvas.context.putImageData(ZnCanvas.image, 0, 0, 0, first,
                                    ZnCanvas.image.width, ZnCanvas.dirtyEnd - first);
      ZnCanvas.dirtyFirst = ZnCanvas.dirtyEnd = 0;
      var meter = Module['zngfx'];
      if (meter.firstFrameMs === 0) meter.firstFrameMs = performance.now();
      meter.presented++;
    },

    position: function(e) {
      var c = ZnCanvas.canvas, r = c.getBoundingClientRect();
      return [Math.floor((e.clientX - r.left) * c.width / r.width),
              Math.floor((e.clientY - r.top) * c.height / r.height)];
    },

    key: function(e, down) {
      // Reload, fullscreen and the developer tools stay the browser's.
      if (e.code !== 'F5' && e.code !== 'F11' && e.code !== 'F12') e.preventDefault();
      var flags = (down ? 1 : 0) | (e.repeat ? 2 : 0) | (e.shiftKey ? 4 : 0) |
                  (e.ctrlKey ? 8 : 0) | (e.altKey ? 16 : 0) |
                  (e.getModifierState && e.getModifierState('AltGraph') ? 32 : 0);
      ccall('zn_canvas_key', null, ['string', 'string', 'number'], [e.code, e.key, flags]);
    },

    pointer: function(kind, a, b, c, d) {
      Module['_zn_canvas_pointer'](kind, a | 0, b | 0, c | 0, d | 0);
    },

    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      ZnCanvas.listeners.push([target, type, handler, options]);
    },

    start: function() {
      var c = ZnCanvas.canvas, Z = ZnCanvas;
      Z.listen(window, 'keydown', function(e) { Z.key(e, true); });
      Z.listen(window, 'keyup', function(e) { Z.key(e, false); });
      Z.listen(window, 'blur', function() { Z.pointer(Z.FOCUS, 0); });
      Z.listen(window, 'focus', function() { Z.pointer(Z.FOCUS, 1); });
      Z.listen(window, 'pagehide', function() { Z.pointer(Z.CLOSE); });
      Z.listen(window, 'resize', Z.fit);
      Z.listen(window, 'mousemove', function(e) {
        var p = Z.position(e);
        Z.pointer(Z.MOVE, p[0], p[1], e.screenX, e.screenY);
      });
      Z.listen(c, 'mouseleave', function() { Z.pointer(Z.LEAVE); });
      Z.listen(c, 'mousedown', function(e) {
        var bit = [1, 4, 2][e.button];
        if (!bit) return;
        e.preventDefault();
        c.focus();
        Z.pointer(Z.BUTTON, bit, 1, e.detail === 2 ? 1 : 0);
      });
      Z.listen(window, 'mouseup', function(e) {
        var bit = [1, 4, 2][e.button];
        if (bit) Z.pointer(Z.BUTTON, bit, 0, 0);
      });
      Z.listen(c, 'wheel', function(e) {
        e.preventDefault();
        if (e.deltaY !== 0) Z.pointer(Z.WHEEL, e.deltaY < 0 ? 1 : 0);
      }, {passive: false});
      Z.listen(c, 'contextmenu', function(e) { e.preventDefault(); });
    },
  },

  zn_canvas_open__deps: ['$ZnCanvas'],
  zn_canvas_open__proxy: 'sync',
  zn_canvas_open: function(width, height, title) {
    var c = ZnCanvas.findCanvas();
    if (!c || !c.getContext) return 0;
    c.width = width;
    c.height = height;
    c.style.imageRendering = 'pixelated';
    c.style.cursor = 'default';
    if (!c.hasAttribute('tabindex')) c.setAttribute('tabindex', '0');
    var context = c.getContext('2d', {alpha: false});
    if (!context) return 0;
    context.imageSmoothingEnabled = false;
    var image;
    try {
      image = context.createImageData(width, height);
    } catch (e) {
      return 0;  // larger than the browser allows a canvas to be
    }
    ZnCanvas.canvas = c;
    ZnCanvas.context = context;
    ZnCanvas.image = image;
    ZnCanvas.dirtyFirst = ZnCanvas.dirtyEnd = 0;
    ZnCanvas.cursorVisible = true;
    if (!Module['zngfx']) {
      Module['zngfx'] = {presented: 0, firstFrameMs: 0, frames: 0, frameMs: 0, drawMs: 0};
    }
    document.title = UTF8ToString(title);
    ZnCanvas.fit();
    ZnCanvas.start();
    return 1;
  },

  zn_canvas_close__deps: ['$ZnCanvas'],
  zn_canvas_close__proxy: 'sync',
  zn_canvas_close: function() {
    ZnCanvas.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], l[3]); });
    ZnCanvas.listeners = [];
    if (ZnCanvas.canvas) ZnCanvas.canvas.style.cursor = 'default';
    ZnCanvas.context = null;
    ZnCanvas.image = null;
  },

  zn_canvas_blit__deps: ['$ZnCanvas'],
  zn_canvas_blit__proxy: 'sync',
  zn_canvas_blit: function(pixels, width, first, count, frames, frameUs, drawUs) {
    var Z = ZnCanvas;
    if (!Z.image) return;
    var start = first * width * 4, end = (first + count) * width * 4;
    // A copy: the page's picture may not be a view of the shared memory.
    Z.image.data.set(HEAPU8.subarray(pixels + start, pixels + end), start);
    if (Z.dirtyEnd <= Z.dirtyFirst) {
      Z.dirtyFirst = first;
      Z.dirtyEnd = first + count;
    } else {
      Z.dirtyFirst = Math.min(Z.dirtyFirst, first);
      Z.dirtyEnd = Math.max(Z.dirtyEnd, first + count);
    }
    var meter = Module['zngfx'];
    meter.frames = frames;
    meter.frameMs = frameUs / 1000;
    meter.drawMs = drawUs / 1000;
    var shown = document.getElementById('zngfx-stats');
    if (shown && frameUs > 0 && meter.shownFrameUs !== frameUs) {
      meter.shownFrameUs = frameUs;
      shown.textContent = 'frame ' + meter.frameMs.toFixed(2) + ' ms (' +
          (1000 / meter.frameMs).toFixed(1) + ' fps), drawing ' + meter.drawMs.toFixed(2) +
          ' ms; first frame ' + meter.firstFrameMs.toFixed(0) + ' ms after page load';
    }
    if (!Z.frameRequested) {
      Z.frameRequested = true;
      requestAnimationFrame(Z.draw);
    }
  },

  zn_canvas_title__proxy: 'sync',
  zn_canvas_title: function(title) {
    document.title = UTF8ToString(title);
  },

  zn_canvas_cursor__deps: ['$ZnCanvas'],
  zn_canvas_cursor__proxy: 'sync',
  zn_canvas_cursor: function(visible) {
    if (ZnCanvas.canvas) ZnCanvas.canvas.style.cursor = visible ? 'default' : 'none';
  },
});
