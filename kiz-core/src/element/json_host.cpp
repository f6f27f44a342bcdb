#include <kiz_core/element/json_host.hpp>

#include <cmath>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>

namespace kiz_core::element {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "kiz_core::element::json_host";

// Keeps the value type to the forms the host works with: finite floats only
// (others become null), no binary values (they become arrays of bytes) and no
// discarded values (null). Iterative, so deep documents cannot exhaust the
// stack here.
void normalize(json& root) {
  std::vector<json*> pending{&root};
  while (!pending.empty()) {
    json* value = pending.back();
    pending.pop_back();
    switch (value->type()) {
      case json::value_t::number_float:
        if (!std::isfinite(value->get_ref<const json::number_float_t&>())) *value = nullptr;
        break;
      case json::value_t::binary: {
        json bytes = json::array();
        for (const uint8_t byte : value->get_binary()) bytes.push_back(byte);
        *value = std::move(bytes);
        break;
      }
      case json::value_t::discarded:
        *value = nullptr;
        break;
      case json::value_t::array:
      case json::value_t::object:
        for (json& item : *value) pending.push_back(&item);
        break;
      default:
        break;
    }
  }
}

std::optional<std::vector<uint8_t>> json_bytes(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(value.size());
  for (const json& item : value) {
    if (item.is_number_unsigned()) {
      const uint64_t n = item.get<uint64_t>();
      if (n > 255) return std::nullopt;
      out.push_back(static_cast<uint8_t>(n));
    } else if (item.is_number_integer()) {
      const int64_t n = item.get<int64_t>();
      if (n < 0 || n > 255) return std::nullopt;
      out.push_back(static_cast<uint8_t>(n));
    } else {
      return std::nullopt;  // floats such as 1.0 do not count
    }
  }
  return out;
}

// Hands one member of a style object to the decoder and logs its answer.
void walk_style_member(const std::string& key, const json& value,
                       const StyleMemberDecoder& decode) {
  json_style::JsonStyleInput input;
  if (value.is_string()) {
    input = json_style::style_input::Str{value.get<std::string>()};
  } else if (value.is_number()) {
    input = json_style::style_input::Number{narrow_to_f32(value.get<double>())};
  } else if (value.is_null()) {
    input = json_style::style_input::Null{};
  } else {
    return;  // booleans, arrays and objects as member values add nothing
  }
  const uint8_t answer = decode(key, input);
  if (answer == json_style::kDone) return;
  if (answer == json_style::kUnsupportedProperty) {
    KIZ_WARN(kLogTarget, "unsupported style property `{}`", key);
  } else {
    KIZ_WARN(kLogTarget, "invalid value for style `{}`: {}", key, json_style::debug_form(input));
  }
}

}  // namespace

void walk_json_style(const json& value, const StyleMemberDecoder& decode) {
  // Arrays nest without limit, so they are walked with an explicit stack of
  // (array, next index) frames rather than by recursion.
  std::vector<std::pair<const json*, std::size_t>> arrays;
  auto visit = [&](const json& item) {
    if (item.is_object()) {
      for (const auto& [key, member] : item.items()) walk_style_member(key, member, decode);
    } else if (item.is_array()) {
      arrays.emplace_back(&item, 0);
    }
  };
  visit(value);
  while (!arrays.empty()) {
    auto& [array, next] = arrays.back();
    if (next == array->size()) {
      arrays.pop_back();
      continue;
    }
    const json& item = (*array)[next++];
    visit(item);  // may push a frame: `array` and `next` are not used after it
  }
}

// ---------------------------------------------------------------------------
// Borrow flag of the value table

class JsonHost::SharedBorrow {
 public:
  explicit SharedBorrow(const JsonHost& host) : flag_(host.borrow_) {
    KIZ_ASSERT(flag_ >= 0, "the JSON host's value table is already borrowed for writing");
    ++flag_;
  }
  ~SharedBorrow() { --flag_; }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;

 private:
  int32_t& flag_;
};

class JsonHost::ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(JsonHost& host) : flag_(host.borrow_) {
    KIZ_ASSERT(flag_ == 0, "the JSON host's value table is already borrowed");
    flag_ = -1;
  }
  ~ExclusiveBorrow() { flag_ = 0; }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

 private:
  int32_t& flag_;
};

// ---------------------------------------------------------------------------
// Table

JsonHost::~JsonHost() {
  // Entries first, in table order, then the table, then the arguments.
  for (JsonEntry& item : values_) item = json_entry::Undefined{};
  values_.clear();
  for (json& argument : arguments_) argument = nullptr;
  arguments_.clear();
}

HostValueId JsonHost::push(JsonEntry item) {
  if (auto* value = std::get_if<json_entry::Json>(&item)) normalize(value->value);
  return append(std::move(item));
}

HostValueId JsonHost::append(JsonEntry item) {
  ExclusiveBorrow borrow(*this);
  values_.push_back(std::move(item));
  return HostValueId{{static_cast<uint64_t>(values_.size() - 1), 0}};
}

HostValue JsonHost::push_copy(const json& value) {
  return HostValue(*this, push(json_entry::Json{value}));
}

const JsonEntry& JsonHost::entry(const HostValueId& v) const {
  KIZ_ASSERT(v.words[0] < values_.size(), "a host value id names no value of this JSON host");
  return values_[static_cast<std::size_t>(v.words[0])];
}

JsonEntry& JsonHost::entry(const HostValueId& v) {
  return const_cast<JsonEntry&>(std::as_const(*this).entry(v));
}

JsonEntry JsonHost::copy_entry(const HostValueId& v) const {
  SharedBorrow borrow(*this);
  return entry(v);
}

template <class R, class F>
R JsonHost::read_json(const HostValueId& v, R absent, F&& read) const {
  SharedBorrow borrow(*this);
  if (const auto* value = std::get_if<json_entry::Json>(&entry(v))) return read(value->value);
  return absent;
}

void JsonHost::walk_style(const HostValueId& v, const StyleMemberDecoder& decode) {
  JsonEntry copy = copy_entry(v);
  if (const auto* value = std::get_if<json_entry::Json>(&copy)) walk_json_style(value->value, decode);
}

HostResult<style::StyleDecls> JsonHost::to_style(const HostValueId& v) {
  style::StyleDecls decls;
  // The computed style only tells the decoder what earlier members did; it
  // is dropped with the walk.
  style::ComputedStyle computed;
  walk_style(v, [&](std::string_view key, const json_style::JsonStyleInput& input) {
    return json_style::apply_json_style_property(decls, computed, key, input);
  });
  return decls;
}

// ---------------------------------------------------------------------------
// Reading operations

HostValueKind JsonHost::kind(const HostValueId& v) {
  SharedBorrow borrow(*this);
  struct Visitor {
    HostValueKind operator()(const json_entry::Undefined&) const { return HostValueKind::Undefined; }
    HostValueKind operator()(const json_entry::Function&) const { return HostValueKind::Function; }
    HostValueKind operator()(const json_entry::Json& j) const {
      switch (j.value.type()) {
        case json::value_t::boolean:
          return HostValueKind::Boolean;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
          return HostValueKind::Number;
        case json::value_t::string:
          return HostValueKind::String;
        case json::value_t::array:
          return HostValueKind::Array;
        case json::value_t::object:
          return HostValueKind::Object;
        default:
          return HostValueKind::Null;
      }
    }
  };
  return std::visit(Visitor{}, entry(v));
}

std::optional<bool> JsonHost::as_bool(const HostValueId& v) {
  return read_json(v, std::optional<bool>(), [](const json& j) -> std::optional<bool> {
    if (j.is_boolean()) return j.get<bool>();
    return std::nullopt;
  });
}

std::optional<double> JsonHost::as_number(const HostValueId& v) {
  return read_json(v, std::optional<double>(), [](const json& j) -> std::optional<double> {
    if (j.is_number()) return j.get<double>();
    return std::nullopt;
  });
}

std::optional<std::string> JsonHost::as_string(const HostValueId& v) {
  return read_json(v, std::optional<std::string>(), [](const json& j) -> std::optional<std::string> {
    if (j.is_string()) return j.get<std::string>();
    return std::nullopt;
  });
}

std::optional<std::vector<uint8_t>> JsonHost::as_bytes(const HostValueId& v) {
  return read_json(v, std::optional<std::vector<uint8_t>>(), json_bytes);
}

std::optional<std::vector<uint8_t>> JsonHost::as_buffer(const HostValueId& v) { return as_bytes(v); }

HostResult<std::optional<uint64_t>> JsonHost::array_len(const HostValueId& v) {
  return read_json(v, std::optional<uint64_t>(), [](const json& j) -> std::optional<uint64_t> {
    if (j.is_array()) return static_cast<uint64_t>(j.size());
    return std::nullopt;
  });
}

HostResult<HostValueId> JsonHost::get_index(const HostValueId& v, uint64_t index) {
  // The element is copied out under the shared borrow; the push comes after.
  JsonEntry item = read_json(v, JsonEntry(json_entry::Undefined{}), [&](const json& j) -> JsonEntry {
    if (j.is_array() && index < j.size()) return json_entry::Json{j[static_cast<std::size_t>(index)]};
    return json_entry::Undefined{};
  });
  return append(std::move(item));
}

HostResult<HostValueId> JsonHost::get_property(const HostValueId& v, std::string_view name) {
  JsonEntry item = read_json(v, JsonEntry(json_entry::Undefined{}), [&](const json& j) -> JsonEntry {
    if (j.is_object()) {
      if (auto found = j.find(name); found != j.end()) return json_entry::Json{*found};
    }
    return json_entry::Undefined{};
  });
  return append(std::move(item));
}

HostResult<std::vector<std::string>> JsonHost::keys(const HostValueId& v) {
  return read_json(v, std::vector<std::string>(), [](const json& j) {
    std::vector<std::string> out;
    if (j.is_object()) {
      out.reserve(j.size());
      for (const auto& [key, member] : j.items()) out.push_back(key);
    }
    return out;
  });
}

std::optional<double> JsonHost::as_date(const HostValueId& v) {
  return read_json(v, std::optional<double>(), [](const json& j) -> std::optional<double> {
    if (!j.is_object()) return std::nullopt;
    auto found = j.find("$date");
    if (found == j.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
  });
}

json JsonHost::to_json(const HostValueId& v) {
  return read_json(v, json(nullptr), [](const json& j) { return j; });
}

std::string JsonHost::describe(const HostValueId& v) {
  SharedBorrow borrow(*this);
  struct Visitor {
    std::string operator()(const json_entry::Undefined&) const { return "undefined"; }
    std::string operator()(const json_entry::Function&) const { return "[Function]"; }
    std::string operator()(const json_entry::Json& j) const {
      // Ill-formed UTF-8 in strings is shown as U+FFFD instead of failing.
      return j.value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
  };
  return std::visit(Visitor{}, entry(v));
}

std::optional<uint32_t> JsonHost::as_node(const HostValueId&) { return std::nullopt; }
std::optional<base::AnyRc> JsonHost::as_native_object(const HostValueId&) { return std::nullopt; }
std::shared_ptr<HostFunction> JsonHost::as_function(const HostValueId&) { return nullptr; }
std::optional<base::AnyRc> JsonHost::as_shared_handle(const HostValueId&) { return std::nullopt; }
std::optional<base::SharedStr> JsonHost::as_imported_asset(const HostValueId&) { return std::nullopt; }

void JsonHost::release(const HostValueId&) {
  // Values live until the host is dropped.
}

// ---------------------------------------------------------------------------
// Making operations

HostValueId JsonHost::make_undefined() { return append(json_entry::Undefined{}); }
HostValueId JsonHost::make_null() { return append(json_entry::Json{nullptr}); }
HostValueId JsonHost::make_null_alias() { return make_null(); }
HostValueId JsonHost::make_bool(bool value) { return append(json_entry::Json{value}); }

HostValueId JsonHost::make_number(double value) {
  // Whole numbers below 2^53 in magnitude are stored as integers (so 3.0 is
  // 3 and -0.0 is 0); other finite numbers as floats; NaN and infinities as
  // null.
  constexpr double kTwoPow53 = 9007199254740992.0;
  if (std::fabs(value) < kTwoPow53 && value == std::trunc(value)) {
    const auto whole = static_cast<int64_t>(value);
    if (whole >= 0) return append(json_entry::Json{static_cast<uint64_t>(whole)});
    return append(json_entry::Json{whole});
  }
  if (std::isfinite(value)) return append(json_entry::Json{value});
  return append(json_entry::Json{nullptr});
}

HostResult<HostValueId> JsonHost::make_string(std::string_view text) {
  return append(json_entry::Json{std::string(text)});
}

HostResult<HostValueId> JsonHost::make_bytes(std::span<const uint8_t> bytes) {
  json array = json::array();
  array.get_ref<json::array_t&>().reserve(bytes.size());
  for (const uint8_t byte : bytes) array.push_back(static_cast<uint64_t>(byte));
  return append(json_entry::Json{std::move(array)});
}

HostResult<HostValueId> JsonHost::make_date(double time) {
  json date = json::object();
  date["$date"] = std::isfinite(time) ? json(time) : json(nullptr);
  return append(json_entry::Json{std::move(date)});
}

HostResult<HostValueId> JsonHost::make_array(std::vector<HostValueId> items) {
  json array = json::array();
  {
    SharedBorrow borrow(*this);
    array.get_ref<json::array_t&>().reserve(items.size());
    for (const HostValueId& item : items) {
      if (const auto* value = std::get_if<json_entry::Json>(&entry(item))) {
        array.push_back(value->value);
      } else {
        array.push_back(nullptr);  // undefined and functions
      }
    }
  }
  return append(json_entry::Json{std::move(array)});
}

HostResult<HostValueId> JsonHost::make_object() { return append(json_entry::Json{json::object()}); }

HostResult<void> JsonHost::set_property(const HostValueId& object, std::string_view name,
                                        const HostValueId& value) {
  JsonEntry copy = copy_entry(value);
  auto* member = std::get_if<json_entry::Json>(&copy);
  if (member == nullptr) return {};  // undefined and functions set nothing
  ExclusiveBorrow borrow(*this);
  auto* target = std::get_if<json_entry::Json>(&entry(object));
  if (target != nullptr && target->value.is_object()) {
    target->value[std::string(name)] = std::move(member->value);
  }
  return {};
}

HostResult<HostValueId> JsonHost::from_json(const json& value) {
  return push(json_entry::Json{value});
}

HostResult<HostValueId> JsonHost::make_function(NativeFunction function) {
  return append(json_entry::Function{std::make_shared<NativeFunction>(std::move(function))});
}

HostResult<HostValueId> JsonHost::make_instance(base::AnyRc object) {
  { base::AnyRc dropped = std::move(object); }
  return std::unexpected(std::string("the JSON host has no classes"));
}

HostResult<HostValueId> JsonHost::make_instance_alias(base::AnyRc object) {
  return make_instance(std::move(object));
}

HostValueId JsonHost::argument(uint64_t index) {
  if (index < arguments_.size()) {
    return append(json_entry::Json{arguments_[static_cast<std::size_t>(index)]});
  }
  return make_undefined();
}

HostValueId JsonHost::this_value() { return make_undefined(); }

void JsonHost::accept_callback(HostCallback callback) {
  HostCallback dropped = std::move(callback);
}

}  // namespace kiz_core::element
