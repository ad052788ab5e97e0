#include "engine/store/text_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrane {
namespace {

std::string Filled(std::size_t size, std::size_t seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (seed * 7 + i) % 26);
  return text;
}

// Every text keeps its bytes while later ones are taken: small ones, ones that open a new block, and ones larger
// than any block; a store moved keeps them, and the blocks of a store gone serve the next without harm, or go back
// to the system.
TEST(TextStoreTest, KeepsEveryTextApart) {
  for (int round = 0; round < 3; ++round) {
    // The last round starts with the kept blocks given back, as the window does after a run.
    if (round == 2) TextStore::ReleaseSpareBlocks();
    TextStore store;
    std::vector<std::pair<char*, std::string>> taken;
    const std::size_t sizes[] = {1, 13, 4096, 70000, 9 << 20, 3, 1 << 20};
    for (std::size_t i = 0; i < 30; ++i) {
      const std::string text = Filled(sizes[i % std::size(sizes)] + i, i);
      char* room = store.Take(text.size());
      text.copy(room, text.size());
      taken.emplace_back(room, text);
    }
    TextStore moved = std::move(store);
    for (const auto& [room, text] : taken) ASSERT_EQ(std::string(room, text.size()), text);
  }
}

TEST(SharedTextStoreTest, KeepsTheTextsOfManyThreads) {
  SharedTextStore store;
  constexpr int kThreads = 4, kTexts = 500;
  std::vector<std::vector<std::pair<std::string_view, std::string>>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kTexts; ++i) {
        std::string text = Filled(1 + (i * 37 + t) % 5000, i + t);
        kept[t].emplace_back(store.Keep(text), std::move(text));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& texts : kept)
    for (const auto& [view, text] : texts) ASSERT_EQ(view, text);
  EXPECT_TRUE(store.Keep("").empty());
}

}  // namespace
}  // namespace kestrane
