// Test helpers for system requests answered as object events to the root:
// each captured answer described as "key=value" fields in order.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <kiz_platform_windows/input_channel.hpp>

namespace root_answers {

namespace payload = kiz_core::element::payload;

// describe: "key=value" for each field, in order.
inline std::string describe(const payload::Fields& fields) {
  std::string out;
  for (const payload::Field& f : fields.fields) {
    if (!out.empty()) out += ' ';
    out += f.name + '=';
    if (const auto* n = std::get_if<payload::field::Number>(&f.value)) out += fmt::format("{}", n->value);
    if (const auto* b = std::get_if<payload::field::Bool>(&f.value)) out += b->value ? "true" : "false";
    if (const auto* t = std::get_if<payload::field::Text>(&f.value)) out += t->value;
  }
  return out;
}

// answers: the events of `kind` to the root in a capture, described; every
// captured node event must be one of them.
inline std::vector<std::string> answers(const kiz_platform_windows::input::MessageCapture& capture,
                                        uint8_t kind) {
  std::vector<std::string> out;
  for (const auto& m : capture.messages) {
    const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&m);
    if (e == nullptr) continue;
    EXPECT_EQ(e->node, 1u);
    EXPECT_EQ(e->kind, kind);
    const auto* fields = std::get_if<payload::Fields>(&e->payload);
    out.push_back(fields != nullptr ? describe(*fields) : "not an object");
  }
  return out;
}

}  // namespace root_answers
