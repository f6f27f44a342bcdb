// PlatformRequestList: the engine's outgoing requests, to which the action of
// a `Request` member appends.
#pragma once

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/element/script/descriptors.hpp>

namespace kiz_core::element::script {

struct ScrollbarFactory;  // element/script/component

// OutgoingRequest: a platform request for one node.
struct OutgoingRequest {
  core::NodeId node = 0;
  core::PlatformRequest request;
};

// ScrollbarFactoryRequest: hands the framework the factory (and the theme it
// holds) with which it makes the scroll bars of scrollable nodes.
struct ScrollbarFactoryRequest {
  std::shared_ptr<const ScrollbarFactory> factory;
};

class PlatformRequestList {
 public:
  using Entry = std::variant<OutgoingRequest, ScrollbarFactoryRequest>;

  void push(core::NodeId node, core::PlatformRequest request) {
    entries_.emplace_back(OutgoingRequest{node, std::move(request)});
  }
  void push_scrollbar_factory(std::shared_ptr<const ScrollbarFactory> factory) {
    entries_.emplace_back(ScrollbarFactoryRequest{std::move(factory)});
  }

  // entries: in the order they were appended.
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  // take: the entries, leaving the list empty.
  std::vector<Entry> take() noexcept { return std::exchange(entries_, {}); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace kiz_core::element::script
