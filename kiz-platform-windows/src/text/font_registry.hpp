// The process's registered fonts: font files an app adds at run time, kept
// in memory and offered to text layout as one custom font collection.
// Shared by all threads; registered fonts stay for the life of the process.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include <kiz_core/fonts/resolve.hpp>

struct IDWriteFactory2;
struct IDWriteFontCollection;

namespace kiz_platform_windows::text {

class FontRegistry final : public kiz_core::fonts::AppFontSource {
 public:
  // process: the one registry of the process.
  static std::shared_ptr<FontRegistry> process();

  // generation: raised by 1 after each registration that added a font.
  std::uint64_t generation() const override;
  // collection: the custom collection for font resolution; null while no
  // font is registered.
  std::shared_ptr<kiz_core::fonts::FontCollection> collection() const override;
  // dwrite_collection: the same as a new IDWriteFontCollection reference
  // (the caller releases it), or null.
  IDWriteFontCollection* dwrite_collection() const;

  // register_font: adds an OpenType or TrueType file. Registering the same
  // bytes again succeeds without a change. The error texts name the cause.
  std::expected<void, std::string> register_font(IDWriteFactory2* factory,
                                                 std::span<const std::uint8_t> bytes);

  std::size_t font_count() const;

  FontRegistry();
  ~FontRegistry() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kiz_platform_windows::text
