// DirectWrite implementations of the font-resolution interfaces (Windows
// only; the definitions are in dwrite_win.cpp). The COM types are declared
// here, not included, so this header does not pull in windows.h.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include <kiz_core/fonts/resolve.hpp>

struct IDWriteFactory2;
struct IDWriteFontCollection;
struct IDWriteFontFallback;
struct IDWriteFontFallbackBuilder;
struct IUnknown;

namespace kiz_core::fonts {

// dwrite_collection: wraps a font collection (a new reference is taken);
// null for a null collection.
std::shared_ptr<FontCollection> dwrite_collection(IDWriteFontCollection* collection);

// dwrite_app_collection: the app's registered collection queried as
// IDWriteFontCollection1; null when there is none or the query fails.
std::shared_ptr<FontCollection> dwrite_app_collection(IUnknown* registered);

// dwrite_fallback_factory: builds font fallbacks with `factory` (a new
// reference is taken).
std::shared_ptr<FontFallbackFactory> dwrite_fallback_factory(IDWriteFactory2* factory);

// create_font_fallback_builder: IDWriteFactory2::CreateFontFallbackBuilder;
// the HRESULT of a failed call, also when it succeeds without a builder.
// The caller owns the returned reference.
std::expected<IDWriteFontFallbackBuilder*, std::int32_t> create_font_fallback_builder(
    IDWriteFactory2* factory);

// dwrite_fallback_object: the DirectWrite object inside a fallback made by
// `dwrite_fallback_factory` (not a new reference), or null.
IDWriteFontFallback* dwrite_fallback_object(const FontFallback* fallback);

}  // namespace kiz_core::fonts
