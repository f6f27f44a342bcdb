// `RichSchema`: a rich editor schema as scripts hand it over, and the
// decoder of the rich editor's `schema` values.
#pragma once

#include <memory>
#include <optional>

#include <kiz_core/element/host_value.hpp>

#include <kiz_base/rich_editor/js/schema_definition.hpp>

namespace kiz_base::rich_editor::js {

// RichSchema: a shared, immutable schema: the node and mark types read from
// a schema definition. Two values are equal when they share one schema.
class RichSchema {
 public:
  explicit RichSchema(std::shared_ptr<const SchemaSpec> def) : definition_(std::move(def)) {}

  const SchemaSpec& definition() const { return *definition_; }
  const std::shared_ptr<const SchemaSpec>& shared() const { return definition_; }

  friend bool operator==(const RichSchema& a, const RichSchema& b) noexcept {
    return a.definition_ == b.definition_;
  }

  // from_host: the schema behind a script `RichSchema` object (a native
  // object holding a `RichSchema`), else the schema read from a schema definition
  // object. Its errors are the definition readers' and the host's, unchanged.
  static Decoded<RichSchema> from_host(const HostValue& value);

 private:
  std::shared_ptr<const SchemaSpec> definition_;
};

// to_rich_schema: null and undefined give none; any other value is read by
// `RichSchema::from_host`.
Decoded<std::optional<RichSchema>> to_rich_schema(const HostValue& value);

}  // namespace kiz_base::rich_editor::js
