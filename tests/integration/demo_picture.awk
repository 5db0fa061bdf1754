# The demo's picture, as a plain PPM (P3) of W x H on standard input: every non-black pixel is
# one of the ring colours (palette entries 111, 143, 175 and 207: red 0, green and blue 6-bit
# components whose sum is the entry within the palette's rounding), all four are there, and
# the lit pixels are mirror-symmetric about x = W/2 and y = H/2 (the black control-point
# markers are not mirrored, so they are left out). Exits 0 when it is the demo's.
#   awk -v W=640 -v H=480 -f demo_picture.awk < picture.ppm
# Plain PPM: P3, width, height, maximum, then r g b per pixel, row by row.
{ for (i = 1; i <= NF; i++) v[n++] = $i }
END {
    if (v[0] != "P3" || v[1] != W || v[2] != H) { print "not a " W "x" H " picture"; exit 1 }
    for (k = 0; k < 64; k++) expanded[int(k * 255 / 63)] = k
    split("111 143 175 207", entry, " ")
    split("20 20 125 350 250 80 375 450 500 120 600 480", mk, " ")
    lit = 0; bad = 0
    for (p = 0; p < W * H; p++) {
        r = v[4 + 3 * p]; g = v[5 + 3 * p]; b = v[6 + 3 * p]
        if (r == 0 && g == 0 && b == 0) continue
        x = p % W; y = int(p / W)
        on[x, y] = 1; lit++
        key = r "," g "," b
        if (key in seen) continue
        seen[key] = 1
        if (r != 0 || !(g in expanded) || !(b in expanded)) { bad++; print "stray colour " key; continue }
        # green = round(i (1 - blend)) and blue = round(i blend), each kept to 6 bits.
        s = 4 * (expanded[g] + expanded[b]); match_count = 0
        for (e = 1; e <= 4; e++) {
            i = entry[e]
            if (s <= i + 1 && s + 6 >= i - 1) { match_count++; which = i }
        }
        if (match_count != 1) { bad++; print "colour " key " is no ring entry"; continue }
        if (which in entry_seen) { bad++; print "two colours for entry " which; continue }
        entry_seen[which] = key
    }
    for (e = 1; e <= 4; e++) if (!(entry[e] in entry_seen)) { bad++; print "entry " entry[e] " not shown" }
    if (lit < 1000) { bad++; print "only " lit " lit pixels" }

    # Symmetry of the lit pixels; a pixel near a marker (or the mirror of one) is skipped.
    split("", skipped)
    for (m = 1; m <= 12; m += 2) for (dy = -5; dy <= 5; dy++) for (dx = -5; dx <= 5; dx++) {
        mx = mk[m] + dx; my = mk[m + 1] + dy
        skipped[mx, my] = 1; skipped[W - mx, my] = 1; skipped[mx, H - my] = 1
    }
    checked = 0; off_x = 0; off_y = 0
    for (y = 1; y < H; y++) for (x = 1; x < W; x++) {
        if ((x, y) in skipped) continue
        a = ((x, y) in on)
        if (!a && !((W - x, y) in on) && !((x, H - y) in on)) continue
        checked++
        # A circle whose centre lies on a rounding tie lands one pixel off its mirror
        # image, so the mirror pixel or either neighbour across the axis may match.
        if (!((W - x, y) in skipped) && a != ((W - x, y) in on) &&
            a != ((W - x - 1, y) in on) && a != ((W - x + 1, y) in on)) off_x++
        if (!((x, H - y) in skipped) && a != ((x, H - y) in on) &&
            a != ((x, H - y - 1) in on) && a != ((x, H - y + 1) in on)) off_y++
    }
    printf "lit %d, colours %d, checked %d, asymmetric about x=320: %d, about y=240: %d\n", lit, length(seen), checked, off_x, off_y
    for (e = 1; e <= 4; e++) printf "entry %d shown as %s\n", entry[e], entry_seen[entry[e]]
    if (off_x > checked / 50 || off_y > checked / 50) { bad++; print "not mirror-symmetric" }
    exit bad > 0
}
