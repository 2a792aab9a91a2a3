// Extraction and the file list export walk LoadedImage.Entries while the
// window goes on processing its events. Whatever would replace the entries
// meanwhile (opening an image, a drop, reading a disc, re-sorting them) is
// held back until every walk has ended.
#pragma once

#include <functional>

namespace zarn {

class TEntriesHold {
 public:
  // Held for as long as it lives.
  class TToken {
   public:
    explicit TToken(TEntriesHold& hold) : Hold(&hold) { Hold->Change(+1); }
    TToken(TToken&& other) noexcept : Hold(other.Hold) { other.Hold = nullptr; }
    TToken(const TToken&) = delete;
    TToken& operator=(const TToken&) = delete;
    TToken& operator=(TToken&&) = delete;
    ~TToken() {
      if (Hold) Hold->Change(-1);
    }

   private:
    TEntriesHold* Hold;
  };

  [[nodiscard]] TToken Hold() { return TToken(*this); }
  bool IsHeld() const { return Count > 0; }
  // Runs when the hold begins (true) and when it ends (false).
  std::function<void(bool held)> OnChange;

 private:
  void Change(int delta) {
    const bool was = IsHeld();
    Count += delta;
    if (was != IsHeld() && OnChange) OnChange(IsHeld());
  }
  int Count = 0;
};

}  // namespace zarn
