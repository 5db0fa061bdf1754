// Seeded random primitives for the golden and property tests: lines, boxes, whole ellipses
// and arcs with every coordinate kind, and (on request) hostile floats mixed in.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "zn/zngfx.h"

namespace zn::test {

// Every value comes from the generator's raw 32-bit output through integer arithmetic and
// exact scalings, so the sequence is the same bits on every compiler and FPU.
class PrimitiveSource {
public:
    explicit PrimitiveSource(std::uint32_t seed, bool hostile) : rng_(seed), hostile_(hostile) {}

    struct Primitive {
        int kind;  // 0 line, 1 box, 2 whole ellipse, 3 arc
        float x1, y1, x2, y2, radius, aspect, start, end;
        std::uint32_t colour, style;
        std::int32_t shape, fill, flags;

        void draw(const void* target) const {
            if (kind <= 1) {
                draw_line(target, x1, y1, x2, y2, colour, shape, style, flags);
            } else {
                draw_ellipse(target, x1, y1, radius, colour, aspect, start, end, fill, flags);
            }
        }
        std::string describe() const {
            std::ostringstream s;
            s.precision(9);
            static const char* names[] = {"line", "box", "ellipse", "arc"};
            s << names[kind] << " (" << x1 << ", " << y1 << ")";
            if (kind <= 1) {
                s << "-(" << x2 << ", " << y2 << ") shape " << shape << " style 0x" << std::hex
                  << style << std::dec;
            } else {
                s << " r " << radius << " aspect " << aspect << " angles " << start << ".." << end
                  << " fill " << fill;
            }
            s << " colour 0x" << std::hex << colour << " flags 0x" << flags;
            return s.str();
        }
    };

    // Coordinates span the screen and a margin around it (whole 1/4 steps).
    Primitive next(std::int32_t width, std::int32_t height) {
        Primitive p{};
        p.kind = static_cast<int>(below(4));
        p.x1 = coordinate(width);
        p.y1 = coordinate(height);
        p.x2 = coordinate(width);
        p.y2 = coordinate(height);
        p.colour = raw();
        p.style = below(3) == 0 ? 0xFFFF : raw() & 0xFFFF;
        p.shape = p.kind == 0 ? 0 : static_cast<std::int32_t>(below(3)) * 3 + 1;  // 1, 4, 7
        if (p.kind == 1 && below(2)) {
            p.shape = 2;
        }
        p.radius = maybe_hostile(static_cast<float>(below(160)) * 0.25f);
        static const float aspects[] = {0.0f, 1.0f, 0.5f, 2.0f, 0.75f, 1.25f, 0.1f, 7.0f};
        p.aspect = maybe_hostile(aspects[below(8)]);
        p.fill = below(2) ? -1 : 0;
        if (p.kind == 2) {
            p.start = 0.0f;
            p.end = ELLIPSE_WHOLE_END;
        } else {
            p.start = angle();
            p.end = angle();
        }
        // Kinds 0-7; relative kinds move from the last point, so keep them short.
        const std::uint32_t kind_bits = below(8);
        if (kind_bits == 1 || kind_bits == 3) {
            p.x2 = static_cast<float>(static_cast<std::int32_t>(below(81)) - 40) * 0.5f;
            p.y2 = static_cast<float>(static_cast<std::int32_t>(below(81)) - 40) * 0.5f;
        }
        if (kind_bits == 2 || kind_bits == 3 || kind_bits == 5) {
            p.x1 = static_cast<float>(static_cast<std::int32_t>(below(81)) - 40) * 0.5f;
            p.y1 = static_cast<float>(static_cast<std::int32_t>(below(81)) - 40) * 0.5f;
        }
        p.flags = static_cast<std::int32_t>(kind_bits | (below(5) == 0 ? 0x80000000u : 0));
        return p;
    }

private:
    std::uint32_t raw() { return static_cast<std::uint32_t>(rng_()); }
    std::uint32_t below(std::uint32_t n) { return raw() % n; }

    float coordinate(std::int32_t extent) {
        const std::int32_t quarters =
            static_cast<std::int32_t>(below(static_cast<std::uint32_t>(extent * 6))) -
            extent;  // -extent/4 .. 5·extent/4
        return maybe_hostile(static_cast<float>(quarters) * 0.25f);
    }

    float angle() {
        return maybe_hostile(static_cast<float>(static_cast<std::int32_t>(below(1345)) - 448) /
                             64.0f);  // -7 .. 14 in 1/64 steps
    }

    // One value in sixteen is replaced by one nothing should trip over.
    float maybe_hostile(float v) {
        if (!hostile_ || below(16) != 0) {
            return v;
        }
        static const float values[] = {
            std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            1e30f,
            -1e30f,
            3.4e38f,
            2147483520.0f,
            -2147483648.0f,
            -7.5f,
            0.0f,
            -0.0f,
            1e-30f,
            65535.5f,
        };
        const std::uint32_t pick = below(sizeof values / sizeof values[0] + 1);
        if (pick < sizeof values / sizeof values[0]) {
            return values[pick];
        }
        return std::bit_cast<float>(raw());  // any bits at all
    }

    std::mt19937 rng_;
    bool hostile_;
};

}  // namespace zn::test
