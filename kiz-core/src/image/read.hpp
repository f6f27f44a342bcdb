// Reading the bytes of one load source: files through the read grant (or
// directly below a trusted asset folder), `data:` URIs, in-memory bytes,
// paths served by an asset provider, and URLs through the image cache or
// the redirecting fetch.
#pragma once

#include <kiz_core/image/load_source.hpp>

namespace kiz_core::image {

// read_source_bytes: the bytes of `source`. Failures of files and URLs are
// "{path or URL}: {cause}"; `data:` and provider failures are the cause alone.
LoadResult read_source_bytes(const LoadSource& source, const LoadOptions& options,
                             const CancelFlag& cancel, const ProgressFn& progress);

}  // namespace kiz_core::image
