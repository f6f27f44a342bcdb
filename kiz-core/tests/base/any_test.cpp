#include <kiz_core/base/any.hpp>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace kiz_core::base {
namespace {

struct Tracked {
  explicit Tracked(int* destroyed) : destroyed(destroyed) {}
  Tracked(Tracked&& other) noexcept : destroyed(std::exchange(other.destroyed, nullptr)) {}
  ~Tracked() {
    if (destroyed) ++*destroyed;
  }
  int* destroyed;
};

TEST(TypeId, identifies_the_type_ignoring_cv_and_references) {
  EXPECT_EQ(type_id<int>(), type_id<int>());
  EXPECT_EQ(type_id<const int&>(), type_id<int>());
  EXPECT_NE(type_id<int>(), type_id<unsigned>());
  EXPECT_NE(type_id<int>(), type_id<int*>());
  EXPECT_NE(type_id<std::vector<int>>(), type_id<std::vector<long>>());
  const std::unordered_set<TypeId> ids{type_id<int>(), type_id<float>(), type_id<int>()};
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(type_id<int>().name(), "int");
  EXPECT_NE(type_id<Tracked>().name().find("Tracked"), std::string_view::npos);
}

TEST(AnyBox, typed_reads_check_the_type) {
  AnyBox box(std::string("text"));
  EXPECT_TRUE(box.is<std::string>());
  EXPECT_FALSE(box.is<int>());
  EXPECT_EQ(box.type(), type_id<std::string>());
  EXPECT_EQ(box.get<std::string>(), "text");
  box.get<std::string>() += "!";
  EXPECT_EQ(*box.try_get<std::string>(), "text!");
  EXPECT_EQ(box.try_get<int>(), nullptr);
  EXPECT_EQ(catch_panic([&] { box.get<int>("a prop reads the type it was made with"); }),
            "a prop reads the type it was made with");
  EXPECT_EQ(catch_panic([&] { std::as_const(box).get<char>(); }), std::string(kAnyTypeMismatch));
}

TEST(AnyBox, owns_its_value_alone) {
  int destroyed = 0;
  {
    AnyBox a(std::in_place_type<Tracked>, &destroyed);
    AnyBox b = std::move(a);
    EXPECT_FALSE(a.has_value());  // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(a.is<Tracked>());
    EXPECT_NE(catch_panic([&] { a.get<Tracked>(); }), std::nullopt);
    EXPECT_TRUE(b.is<Tracked>());
    a = std::move(b);
    EXPECT_EQ(destroyed, 0);
    a = AnyBox(1);
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 1);
  AnyBox move_only(std::make_unique<int>(7));
  EXPECT_EQ(*move_only.get<std::unique_ptr<int>>(), 7);
}

TEST(AnyRc, copies_share_one_immutable_value) {
  const AnyRc a(std::vector<int>{1, 2, 3});
  const AnyRc b = a;
  const AnyRc c(std::vector<int>{1, 2, 3});
  EXPECT_TRUE(same_allocation(a, b));
  EXPECT_FALSE(same_allocation(a, c));
  EXPECT_EQ(&a.get<std::vector<int>>(), &b.get<std::vector<int>>());
  EXPECT_EQ(a.try_get<std::string>(), nullptr);
  EXPECT_EQ(catch_panic([&] { a.get<std::string>("a handle reads the type it was made with"); }),
            "a handle reads the type it was made with");
  std::shared_ptr<const std::vector<int>> typed = b.get_shared<std::vector<int>>();
  EXPECT_EQ(typed.get(), &a.get<std::vector<int>>());
  EXPECT_EQ(catch_panic([&] { (void)a.get_shared<int>(); }), std::string(kAnyTypeMismatch));
}

TEST(AnyRc, unwrap_or_clone_moves_only_from_the_last_reference) {
  AnyRc only(std::vector<int>(100, 1));
  const int* buffer = only.get<std::vector<int>>().data();
  std::vector<int> moved = std::move(only).unwrap_or_clone<std::vector<int>>();
  EXPECT_EQ(moved.data(), buffer);

  AnyRc shared(std::vector<int>(100, 2));
  const AnyRc other = shared;
  std::vector<int> copied = std::move(shared).unwrap_or_clone<std::vector<int>>();
  EXPECT_NE(copied.data(), other.get<std::vector<int>>().data());
  EXPECT_EQ(copied, other.get<std::vector<int>>());

  AnyRc wrong(1);
  EXPECT_EQ(catch_panic([&] { (void)std::move(wrong).unwrap_or_clone<long>("wrong type"); }),
            "wrong type");
  EXPECT_TRUE(wrong.has_value());  // a failed read takes nothing
}

TEST(AnyRc, made_from_a_shared_pointer_keeps_it) {
  auto value = std::make_shared<std::string>("s");
  const AnyRc rc(value);
  EXPECT_EQ(&rc.get<std::string>(), value.get());
  EXPECT_EQ(catch_panic([] { AnyRc(std::shared_ptr<int>()); }),
            "a shared value of any type is made from a null pointer");
}

}  // namespace
}  // namespace kiz_core::base
