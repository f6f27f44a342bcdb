// `RichSchema`: a rich editor schema as scripts hand it over, and the
// decoder of the rich editor's `schema` values.
#pragma once

#include <memory>
#include <optional>

#include <kiz_core/element/host_value.hpp>

#include <kiz_base/rich_editor/js/schema_spec.hpp>

namespace kiz_base::rich_editor::js {

// RichSchema: a shared, immutable schema: the node and mark types read from
// a schema spec. Two values are equal when they share one schema.
class RichSchema {
 public:
  explicit RichSchema(std::shared_ptr<const SchemaSpec> spec) : spec_(std::move(spec)) {}

  const SchemaSpec& spec() const { return *spec_; }
  const std::shared_ptr<const SchemaSpec>& shared() const { return spec_; }

  friend bool operator==(const RichSchema& a, const RichSchema& b) noexcept {
    return a.spec_ == b.spec_;
  }

  // from_host: the schema behind a script `RichSchema` object (a native
  // object holding a `RichSchema`), else the schema read from a schema spec
  // object. Its errors are the spec readers' and the host's, unchanged.
  static Decoded<RichSchema> from_host(const HostValue& value);

 private:
  std::shared_ptr<const SchemaSpec> spec_;
};

// to_rich_schema: null and undefined give none; any other value is read by
// `RichSchema::from_host`.
Decoded<std::optional<RichSchema>> to_rich_schema(const HostValue& value);

}  // namespace kiz_base::rich_editor::js
