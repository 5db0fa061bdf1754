// Pixel-format converters: the routines that write the dirty lines of the visible page into a
// display surface of another layout, the table they sit in and the choice among them.
#pragma once

#include <cstdint>
#include <span>

#include "zn/zngfx.h"

namespace zn {

// Writes the dirty lines of the visible page (height x line_repeat destination lines, one
// dest_pitch apart) in one display layout. Called by a driver's update loop under the
// display lock; it never clears DirtyLines.
using Converter = void (*)(std::uint8_t* dest, std::int32_t dest_pitch);

// The converter for a display of dest_depth bits (8, 15, 16, 24, 32) in RGB order, or BGR
// order when bgr is not 0; null when the current mode has no conversion to it. Also fills
// the expansion tables of the conversion block for that order.
Converter select_converter(std::int32_t dest_depth, std::int32_t bgr);

// Every dirty line's pitch bytes unchanged (the 8->8, RGB 16->16 and RGB 32->32 cell).
void copy_lines(std::uint8_t* dest, std::int32_t dest_pitch);

// 32-bit sources only: each pixel copied with its top byte cleared (layered windows).
void alpha_clear_copy(std::uint8_t* dest, std::int32_t dest_pitch);

// ---------------------------------------------------------------------------------------
// The table: four groups of 12 (BGR plain, RGB plain, BGR vector, RGB vector), each in the
// order of the cells below.
// ---------------------------------------------------------------------------------------

inline constexpr int CONVERTER_TABLE_SIZE = 48;
inline constexpr int CONVERTER_GROUP_SIZE = 12;
inline constexpr int CONVERTER_BGR_PLAIN = 0;
inline constexpr int CONVERTER_RGB_PLAIN = 12;
inline constexpr int CONVERTER_BGR_VECTOR = 24;
inline constexpr int CONVERTER_RGB_VECTOR = 36;

enum ConverterCell : int {
    CELL_8_TO_15,
    CELL_8_TO_16,
    CELL_8_TO_24,
    CELL_8_TO_32,
    CELL_16_TO_15,
    CELL_16_TO_16,
    CELL_16_TO_24,
    CELL_16_TO_32,
    CELL_32_TO_15,
    CELL_32_TO_16,
    CELL_32_TO_24,
    CELL_32_TO_32,
};

// The 48 entries. The vector groups hold, per cell, the form measured fastest on this
// processor among those cpu_features() allows (the plain forms when it allows no SSE2, as
// under ZNGFX_NO_SIMD=1).
const Converter* converter_table();

// The vector group's form of one cell (FORMS_BGR or FORMS_RGB plus a ConverterCell): at the
// first call per cell and feature set, every distinct form the features allow converts a
// few short lines and the fastest is kept. Newer instruction sets are not always faster
// (gathers are slow on many processors), and a measurement follows the processor that runs
// where a table by processor model would need a row for each. About 50 µs per cell.
Converter fastest_form(int cell);

// expand_lo (first 256 u32) and expand_hi (next 256) of the conversion block, filled for
// one order; 16-bit source pixel p expands to lo[p & 0xFF] | hi[p >> 8].
void fill_expand_tables(std::uint32_t* block, std::int32_t bgr);

// ---------------------------------------------------------------------------------------
// Forms by instruction set, for tests and benchmarks. A set without a form of its own for
// a cell lends that cell from the set below it (avx512vbmi -> avx2 -> ssse3 -> sse2 -> plain).
// ---------------------------------------------------------------------------------------

enum class ConverterIsa : int { plain, sse2, ssse3, avx2, avx512vbmi };
inline constexpr int CONVERTER_ISA_COUNT = 5;

// Whether this processor runs the set (cpu_detected(), whatever the switch or an override
// say), so tests and benchmarks can call its forms directly.
bool converter_isa_supported(ConverterIsa isa);
// The 12 cells of one order; null when the CPU cannot run that set.
const Converter* converter_forms(ConverterIsa isa, std::int32_t bgr);
// alpha_clear_copy in one set's form; null when the CPU cannot run that set.
Converter alpha_clear_copy_form(ConverterIsa isa);

// ---------------------------------------------------------------------------------------
// Shared by the plain and vector files: the line walk and the per-call lookup tables.
// ---------------------------------------------------------------------------------------

// Converts one line of width pixels. aux is what the walk's setup returned: a 256-entry
// lookup table for 8-bit sources, the expansion tables for 16-bit ones, else null.
using ConvertLineFn = void (*)(std::uint8_t* dest, const std::uint8_t* src, std::int32_t width,
                               const void* aux);
// Prepares aux once per call, at the first dirty line; storage holds 256 u32.
using ConvertSetupFn = const void* (*)(std::uint32_t* storage);

// The walk every converter shares: destination line j shows framebuffer line
// j / line_repeat and is written only when that line is dirty.
void convert_dirty_lines(std::uint8_t* dest, std::int32_t dest_pitch, ConvertLineFn line,
                         ConvertSetupFn setup);

// Setups. The 8-bit ones read the palette at every call, so a palette changed between
// frames is never shown stale. 16-bit lookups hold the pixel in the low half of each u32;
// 24-bit lookups hold the three bytes in memory order in the low three bytes.
const void* setup_lut15_rgb(std::uint32_t* storage);
const void* setup_lut15_bgr(std::uint32_t* storage);
const void* setup_lut16_rgb(std::uint32_t* storage);
const void* setup_lut16_bgr(std::uint32_t* storage);
const void* setup_lut24_rgb(std::uint32_t* storage);
const void* setup_lut24_bgr(std::uint32_t* storage);
const void* setup_lut32_rgb(std::uint32_t* storage);
const void* setup_palette(std::uint32_t* storage);  // the palette itself (BGR 8->32)
const void* setup_expand(std::uint32_t* storage);   // the conversion block's tables

// Line forms. A set lists the cells it has a form of its own for, each as a (cell, routine)
// pair whose cell is FORMS_BGR or FORMS_RGB plus a ConverterCell; converters.cpp builds the
// table from the lists. The plain set is complete and converts any width; the vector forms
// finish each line's last pixels with it, through plain_lines, its list by cell.
inline constexpr int FORMS_BGR = 0;
inline constexpr int FORMS_RGB = 12;
inline constexpr int FORMS_CELLS = 24;

// setup, when not null, replaces the cell's usual setup for this form (a table in another
// layout); such a form must convert any width itself, as it cannot lend its tail.
struct CellLine {
    int cell;
    ConvertLineFn line;
    ConvertSetupFn setup = nullptr;
};
// A set's forms indexed by cell, null where it has none. A plain array inside: the vector
// files index it, and must not instantiate a library template of their own to do so.
struct LineTable {
    ConvertLineFn by_cell[FORMS_CELLS];
    ConvertSetupFn setup_by_cell[FORMS_CELLS];
};

// Cells in range, each listed once: checked at compile time beside every list (consteval,
// so no copy of it is ever compiled into a vector file).
consteval bool cells_valid(std::span<const CellLine> forms) {
    // Routine addresses are not constants under the sanitizers: only the cells are compared.
    bool seen[FORMS_CELLS] = {};
    for (const CellLine& f : forms) {
        if (f.cell < 0 || f.cell >= FORMS_CELLS || seen[f.cell])
            return false;
        seen[f.cell] = true;
    }
    return true;
}

extern const LineTable plain_lines;
extern const std::span<const CellLine> sse2_lines;
extern const std::span<const CellLine> ssse3_lines;
extern const std::span<const CellLine> avx2_lines;
extern const std::span<const CellLine> avx512vbmi_lines;

void alpha_clear_line_plain(std::uint8_t* dest, const std::uint8_t* src, std::int32_t width,
                            const void* aux);
void alpha_clear_line_sse2(std::uint8_t* dest, const std::uint8_t* src, std::int32_t width,
                           const void* aux);
void alpha_clear_line_avx2(std::uint8_t* dest, const std::uint8_t* src, std::int32_t width,
                           const void* aux);

}  // namespace zn
