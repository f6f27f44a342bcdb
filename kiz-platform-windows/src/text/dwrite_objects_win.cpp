#include <kiz_platform_windows/text/dwrite_objects.hpp>

#include <atomic>
#include <exception>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>

namespace kiz_platform_windows::text {

namespace {

using com::ComPtr;

constexpr std::string_view kTarget = "kiz_platform_windows::text";

static_assert(sizeof(GlyphOffset) == sizeof(DWRITE_GLYPH_OFFSET));

// Reports a failure escaping a callback that DirectWrite called.
HRESULT callback_failed(std::string_view what) {
  KIZ_ERROR(kTarget, "text: {} failed in a DirectWrite callback", what);
  return E_UNEXPECTED;
}

template <class F>
HRESULT guarded(std::string_view what, F&& body) {
  try {
    return body();
  } catch (const kiz_core::base::Panic& panic) {
    KIZ_ERROR(kTarget, "text: {}: {}", what, panic.what());
    return E_UNEXPECTED;
  } catch (const std::exception& error) {
    KIZ_ERROR(kTarget, "text: {}: {}", what, error.what());
    return E_UNEXPECTED;
  } catch (...) {
    return callback_failed(what);
  }
}

// The IUnknown part both objects share: reference counting, the agile marker
// and a free-threaded marshaller made on first request.
template <class Self, class Interface>
class ComObject : public Interface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

 protected:
  virtual ~ComObject() = default;

  // query_common: IUnknown, IAgileObject and IMarshal; E_NOINTERFACE otherwise.
  HRESULT query_common(REFIID riid, void** out) {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IAgileObject)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    if (riid == __uuidof(IMarshal)) {
      if (!marshaller_) {
        const HRESULT hr = CoCreateFreeThreadedMarshaler(static_cast<Interface*>(this),
                                                         marshaller_.GetAddressOf());
        if (FAILED(hr)) return hr;
      }
      return marshaller_->QueryInterface(riid, out);
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> refs_{1};
  ComPtr<IUnknown> marshaller_;
};

class InlineBoxObject final : public ComObject<InlineBoxObject, IDWriteInlineObject> {
 public:
  InlineBoxObject(float width, float height) : width_(width), height_(height) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == __uuidof(IDWriteInlineObject)) {
      *out = static_cast<IDWriteInlineObject*>(this);
      AddRef();
      return S_OK;
    }
    return query_common(riid, out);
  }

  HRESULT STDMETHODCALLTYPE Draw(void*, IDWriteTextRenderer*, FLOAT, FLOAT, WINBOOL, WINBOOL,
                                 IUnknown*) override {
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetMetrics(DWRITE_INLINE_OBJECT_METRICS* metrics) override {
    if (!metrics) return E_POINTER;
    metrics->width = width_;
    metrics->height = height_;
    metrics->baseline = height_;
    metrics->supportsSideways = FALSE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOverhangMetrics(DWRITE_OVERHANG_METRICS* overhangs) override {
    if (!overhangs) return E_POINTER;
    *overhangs = DWRITE_OVERHANG_METRICS{0.0f, 0.0f, 0.0f, 0.0f};
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetBreakConditions(DWRITE_BREAK_CONDITION* before,
                                               DWRITE_BREAK_CONDITION* after) override {
    if (!before || !after) return E_POINTER;
    *before = DWRITE_BREAK_CONDITION_NEUTRAL;
    *after = DWRITE_BREAK_CONDITION_NEUTRAL;
    return S_OK;
  }

 private:
  float width_;
  float height_;
};

class GlyphRecorder final : public ComObject<GlyphRecorder, IDWriteTextRenderer> {
 public:
  explicit GlyphRecorder(std::span<IDWriteInlineObject* const> inline_objects)
      : inline_objects_(inline_objects.begin(), inline_objects.end()) {}

  GlyphRecording& recording() noexcept { return recording_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == __uuidof(IDWriteTextRenderer) || riid == __uuidof(IDWritePixelSnapping)) {
      *out = static_cast<IDWriteTextRenderer*>(this);
      AddRef();
      return S_OK;
    }
    return query_common(riid, out);
  }

  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, WINBOOL* disabled) override {
    if (!disabled) return E_POINTER;
    *disabled = TRUE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* transform) override {
    if (!transform) return E_POINTER;
    *transform = DWRITE_MATRIX{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixels_per_dip) override {
    if (!pixels_per_dip) return E_POINTER;
    *pixels_per_dip = 1.0f;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE,
                                         const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION* description,
                                         IUnknown*) override {
    return guarded("recording a glyph run", [&]() -> HRESULT {
      if (!run || !run->fontFace || run->glyphCount == 0 || !run->glyphIndices) return S_OK;
      RunDescription desc;
      if (description && description->clusterMap) {
        desc.text_position = description->textPosition;
        desc.string_length = description->stringLength;
        desc.cluster_map = {description->clusterMap, description->stringLength};
      }
      recording_.record_run(x, y, run->bidiLevel, face_ref(run->fontFace), run->fontEmSize,
                            {run->glyphIndices, run->glyphCount}, run->glyphAdvances,
                            reinterpret_cast<const GlyphOffset*>(run->glyphOffsets),
                            description && description->clusterMap ? &desc : nullptr);
      return S_OK;
    });
  }

  // Decorations come from the spans when the text is drawn.
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*,
                                          IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*,
                                              IUnknown*) override {
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DrawInlineObject(void* context, FLOAT x, FLOAT y,
                                             IDWriteInlineObject* object, WINBOOL sideways,
                                             WINBOOL rtl, IUnknown* effect) override {
    if (!object) return E_POINTER;
    for (std::size_t i = 0; i < inline_objects_.size(); ++i) {
      if (inline_objects_[i] == object) {
        return guarded("recording an inline object", [&]() -> HRESULT {
          recording_.record_inline(i, x, y);
          return S_OK;
        });
      }
    }
    // The trimming sign DirectWrite made for the format: its glyphs come back
    // through DrawGlyphRun while the sign state is set.
    recording_.begin_trimming_sign();
    const HRESULT hr = object->Draw(context, this, x, y, sideways, rtl, effect);
    recording_.end_trimming_sign();
    return hr;
  }

 private:
  std::vector<IDWriteInlineObject*> inline_objects_;  // borrowed, compared by identity
  GlyphRecording recording_;
};

}  // namespace

FaceRef face_ref(IDWriteFontFace* face) {
  if (!face) return nullptr;
  face->AddRef();
  return FaceRef(face, [](IDWriteFontFace* f) { f->Release(); });
}

ComPtr<IDWriteInlineObject> make_inline_box(float width, float height) {
  ComPtr<IDWriteInlineObject> object;
  object.Attach(new InlineBoxObject(width, height));
  return object;
}

std::vector<ComPtr<IDWriteInlineObject>> make_inline_boxes(
    std::span<const kiz_core::core::InlineItem> items) {
  std::vector<ComPtr<IDWriteInlineObject>> out;
  out.reserve(items.size());
  for (const kiz_core::core::InlineItem& item : items) {
    out.push_back(make_inline_box(item.width, item.height));
  }
  return out;
}

std::vector<IDWriteInlineObject*> raw_pointers(std::span<const ComPtr<IDWriteInlineObject>> objects) {
  std::vector<IDWriteInlineObject*> out;
  out.reserve(objects.size());
  for (const ComPtr<IDWriteInlineObject>& o : objects) out.push_back(o.Get());
  return out;
}

Recording record_glyph_runs(IDWriteTextLayout* layout,
                            std::span<IDWriteInlineObject* const> inline_objects) {
  if (!layout) return {};
  ComPtr<GlyphRecorder> recorder;
  recorder.Attach(new GlyphRecorder(inline_objects));
  const HRESULT hr = layout->Draw(nullptr, recorder.Get(), 0.0f, 0.0f);
  if (FAILED(hr)) {
    KIZ_WARN(kTarget, "text: cannot record a layout: {}", com::hresult_text(hr));
  }
  return recorder->recording().take();
}

}  // namespace kiz_platform_windows::text
