// The DirectWrite callback objects of the text code: the glyph recorder (a
// text renderer that records instead of painting) and the inline box object
// (a fixed-size box standing in the text for a child element). Windows
// headers come with this header: only *_win.cpp files include it.
#pragma once

#include <kiz_platform_windows/com.hpp>

#include <dwrite_2.h>

#include <span>
#include <vector>

#include <kiz_core/core/text_record.hpp>
#include <kiz_platform_windows/text/recorder.hpp>

namespace kiz_platform_windows::text {

// face_ref: a shared reference to `face` (a new COM reference is taken).
FaceRef face_ref(IDWriteFontFace* face);

// make_inline_box: an inline object that reserves width × height with its
// baseline at its bottom.
com::ComPtr<IDWriteInlineObject> make_inline_box(float width, float height);

// make_inline_boxes: one inline box per item, in item order.
std::vector<com::ComPtr<IDWriteInlineObject>> make_inline_boxes(
    std::span<const kiz_core::core::InlineItem> items);

// raw_pointers: the objects as the borrowed pointers the layout calls take.
std::vector<IDWriteInlineObject*> raw_pointers(
    std::span<const com::ComPtr<IDWriteInlineObject>> objects);

// record_glyph_runs: draws `layout` at (0, 0) into a glyph recorder that
// knows the layout's inline objects and returns what it recorded. A failing
// Draw logs a warning and keeps what was recorded before.
Recording record_glyph_runs(IDWriteTextLayout* layout,
                            std::span<IDWriteInlineObject* const> inline_objects);

}  // namespace kiz_platform_windows::text
