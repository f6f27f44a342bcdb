#include <kiz_core/fonts/dwrite.hpp>

#include <windows.h>

#include <dwrite_2.h>

#include <string>

#include <gtest/gtest.h>

#include <kiz_core/style/value.hpp>

namespace kiz_core::fonts {
namespace {

using CreateFactoryFn = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);

// The DirectWrite factory of the system, or null (the test then skips).
IDWriteFactory2* make_factory() {
  HMODULE dwrite = LoadLibraryW(L"dwrite.dll");
  if (!dwrite) return nullptr;
  auto create = reinterpret_cast<CreateFactoryFn>(
      reinterpret_cast<void*>(GetProcAddress(dwrite, "DWriteCreateFactory")));
  if (!create) return nullptr;
  IUnknown* unknown = nullptr;
  if (FAILED(create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2), &unknown))) return nullptr;
  return static_cast<IDWriteFactory2*>(unknown);
}

std::string first_family_name(IDWriteFontCollection* collection) {
  if (collection->GetFontFamilyCount() == 0) return {};
  IDWriteFontFamily* family = nullptr;
  if (FAILED(collection->GetFontFamily(0, &family))) return {};
  IDWriteLocalizedStrings* names = nullptr;
  std::string out;
  if (SUCCEEDED(family->GetFamilyNames(&names))) {
    UINT32 length = 0;
    if (SUCCEEDED(names->GetStringLength(0, &length))) {
      std::wstring wide(length + 1, L'\0');
      if (SUCCEEDED(names->GetString(0, wide.data(), length + 1))) {
        wide.resize(length);
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(), n,
                            nullptr, nullptr);
      }
    }
    names->Release();
  }
  family->Release();
  return out;
}

TEST(DWriteFonts, resolves_a_system_family_and_builds_a_fallback) {
  IDWriteFactory2* factory = make_factory();
  if (!factory) GTEST_SKIP() << "DirectWrite 2 is not available here";
  IDWriteFontCollection* system = nullptr;
  ASSERT_TRUE(SUCCEEDED(factory->GetSystemFontCollection(&system, FALSE)));
  const std::string installed = first_family_name(system);
  if (installed.empty()) GTEST_SKIP() << "no system fonts are installed";

  std::shared_ptr<FontCollection> collection = dwrite_collection(system);
  const std::optional<FontRatios> ratios = collection->find_family_ratios(installed, 400, false);
  ASSERT_TRUE(ratios.has_value());
  EXPECT_GT(ratios->ascent, 0.0f);
  EXPECT_GT(ratios->cap_height, 0.0f);
  EXPECT_FALSE(collection->find_family_ratios("No Such Font Family 12345", 400, false).has_value());

  FontContext context(collection, installed, dwrite_fallback_factory(factory), nullptr);
  TextRunStyle style;
  style.font_family = style::StrInterner::intern("'No Such Font', monospace, " + installed);
  const auto font = context.resolve_font(style);
  EXPECT_EQ(font->family, installed);
  EXPECT_FALSE(font->from_app_fonts);

  auto builder = create_font_fallback_builder(factory);
  ASSERT_TRUE(builder.has_value());
  (*builder)->Release();
  const FallbackEntry entries[] = {{installed, false}};
  const auto fallback = dwrite_fallback_factory(factory)->make_fallback(entries, nullptr);
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(dwrite_fallback_object(fallback.get()), nullptr);
  EXPECT_EQ(dwrite_app_collection(nullptr), nullptr);
  system->Release();
  factory->Release();
}

}  // namespace
}  // namespace kiz_core::fonts
