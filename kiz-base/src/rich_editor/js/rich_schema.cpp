#include <kiz_base/rich_editor/js/rich_schema.hpp>

namespace kiz_base::rich_editor::js {

Decoded<RichSchema> RichSchema::from_host(const HostValue& value) {
  if (std::optional<kiz_core::base::AnyRc> native = value.host().as_native_object(value.id())) {
    if (const RichSchema* schema = native->try_get<RichSchema>()) return *schema;
  }
  Decoded<Json> json = read_schema_arg(value);
  if (!json) return std::unexpected(std::move(json.error()));
  Decoded<SchemaSpec> def = SchemaSpec::from_host(*json);
  if (!def) return std::unexpected(std::move(def.error()));
  return RichSchema(std::make_shared<const SchemaSpec>(std::move(*def)));
}

Decoded<std::optional<RichSchema>> to_rich_schema(const HostValue& value) {
  if (value.is_nullish()) return std::optional<RichSchema>();
  Decoded<RichSchema> schema = RichSchema::from_host(value);
  if (!schema) return std::unexpected(std::move(schema.error()));
  return std::optional<RichSchema>(std::move(*schema));
}

}  // namespace kiz_base::rich_editor::js
