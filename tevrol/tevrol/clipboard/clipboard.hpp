// The editor's clipboard: the interface yanks and pastes go through, the built-in clipboard, and the
// shared cell with checked borrowing that editors hold it in.
#pragma once

#include <memory>
#include <string>

namespace tevrol::clipboard {

class ClipboardTrait {
  public:
    virtual ~ClipboardTrait() = default;
    // Keeps this text (UTF-8) as the clipboard's content.
    virtual void set_text(std::string text) = 0;
    // A copy of the content.
    virtual std::string get_text() = 0;
    // Whether the content is to be put as characters even when it begins with a line feed.
    virtual bool charwise() { return false; }
};

class InternalClipboard final : public ClipboardTrait {
  public:
    void set_text(std::string text) override { text_ = std::move(text); }
    std::string get_text() override { return text_; }

  private:
    std::string text_;
};

// A clipboard object shared by reference counting; each operation borrows it for its duration, and a
// second borrow while one is active is a fatal program error ("already borrowed").
class Clip {
  public:
    explicit Clip(std::unique_ptr<ClipboardTrait> inner) : inner_(std::move(inner)) {}

    class Borrow {
      public:
        explicit Borrow(Clip& c);
        ~Borrow() { clip_.borrowed_ = false; }
        Borrow(const Borrow&) = delete;
        Borrow& operator=(const Borrow&) = delete;
        ClipboardTrait* operator->() const { return clip_.inner_.get(); }

      private:
        Clip& clip_;
    };

    Borrow borrow() { return Borrow(*this); }
    // One-call conveniences, each a borrow of its own.
    void set_text(std::string text) { borrow()->set_text(std::move(text)); }
    std::string get_text() { return borrow()->get_text(); }
    bool charwise() { return borrow()->charwise(); }

  private:
    std::unique_ptr<ClipboardTrait> inner_;
    bool borrowed_ = false;
};

using SharedClip = std::shared_ptr<Clip>;

inline SharedClip make_shared_clip(std::unique_ptr<ClipboardTrait> inner) {
    return std::make_shared<Clip>(std::move(inner));
}

}  // namespace tevrol::clipboard
