#pragma once
// A factory for the puzzle tests: one real puzzle, the rest from another
// factory (the doubles, or the doubles with the real action runner).

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "tests/game/GameDoubles.h"

namespace game_test {

// A class name as a template argument.
template <size_t N>
struct ClassName {
    char text[N];
    constexpr ClassName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Makes a Puzzle when the flow controller asks for the class `Name`; every
// other object comes from Base.
template <class Puzzle, ClassName Name, class Base = DoubleFactory>
class OnePuzzleFactory : public Base {
public:
    using Base::Base;
    Ref<MiniGame> makeMiniGame(std::string_view className) override {
        if (className == std::string_view(Name.text)) return makeRef<Puzzle>();
        return Base::makeMiniGame(className);
    }
};

}  // namespace game_test
