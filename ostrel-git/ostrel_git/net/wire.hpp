// The one wire of a remote run (fetch, pull, push, or a plan of one): the libgit2 callbacks of the run
// share it. It reports progress at a bounded rate, carries the user's cancel request to libgit2, answers
// requests for credentials with a kept sign-in (only to the host it is kept for), remembers what happened
// so that a failure is told in one of a few sentences, and cleans every text that comes from the remote.
// A wire lives for one run, on the run's thread; only `cancel` is shared with other threads.
#pragma once

#include <git2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/secrets/store.hpp"
#include "ostrel_git/net/clean.hpp"
#include "ostrel_git/net/destination.hpp"
#include "ostrel_git/net/stream.hpp"

namespace ostrel_git::net {

using ostrel_core::git::Outcome;
using ostrel_core::git::Problem;
using ostrel_core::git::Progress;

// Where a wire reads the time.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The system's monotonic clock.
const Clock& steady();

// The only host a run's sign-in may be offered to: an https remote's site, the scheme of its address as
// written, the host forms that count as that host, and, when the address holds user information, that
// information as written and decoded ("user" or "user:password") and the decoded user name.
struct Origin {
    std::string site;
    std::string scheme;
    std::vector<std::string> hosts;
    std::vector<Secret> users;
    std::optional<std::string> user;

    // The origin of an https address with a site; none for any other.
    static std::optional<Origin> of(std::string_view address);
};

// A sign-in offered: user name and password.
struct Pair {
    std::string user;
    Secret password;
    friend bool operator==(const Pair&, const Pair&) = default;
};

// The sign-ins of a run, made by the service for it: those offered so far, the vault's own sign-in (site,
// account name), what the run must still find when it starts, where it went once its checks passed, the
// origin, the password store (not owned; none without one), and the settings' kept
// sign-ins (`git_secrets`) as they were when the run started.
struct Signs {
    std::vector<Pair> tried;
    std::optional<std::pair<std::string, std::string>> own;
    std::optional<Expect> expect;
    std::optional<Destination> destination;
    std::optional<Origin> origin;
    ostrel_core::secrets::Store* store = nullptr;
    std::map<std::string, Secret> secrets;  // as the settings hold it
};

// An update of the progress: the fields that are set replace the progress's.
struct Update {
    std::optional<std::uint64_t> done;
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> bytes;
    std::optional<std::string> said;
};

// A run's failure as libgit2 gave it: its code, error class and message.
struct Fault {
    int code = 0;
    int klass = GIT_ERROR_NONE;
    std::string message;
};

// The failure of the libgit2 call that just ended with `code` on this thread.
Fault fault_of(int code);

// What a sign-in refusal tells libgit2; it ends the run with it.
inline constexpr std::string_view kAsksToSignIn = "the remote asks to sign in";

class Wire {
  public:
    using Report = std::function<void(const Progress&)>;

    Wire(ostrel_core::paths::Path root, const std::atomic<bool>& cancel, const Clock& clock, Report report,
         Signs signs, bool planning = false);
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    ostrel_core::paths::Path root;
    const std::atomic<bool>& cancel;
    const Clock& clock;
    Progress progress;
    std::optional<std::chrono::steady_clock::time_point> last_sent;
    std::chrono::milliseconds every{250};
    Report report;
    Hidden hidden;
    // The site of the remote when it asked for a sign-in.
    std::optional<std::string> asked;
    Signs signs;
    bool planning = false;
    // A sign-in offered before in this run was asked for again: the remote refused it.
    bool kept = false;
    // Another host asked for a sign-in (the remote sent the run on to it): its site.
    std::optional<std::string> elsewhere;
    // A callback told libgit2 to stop because the user cancelled.
    bool stopped = false;
    // A push's pack began to leave (or, without a pack, the end of its request): from now on the run is not
    // cancelled, and a connection that ends may have carried it whole.
    bool sent = false;

    // libgit2's remote callbacks for the run: transfer progress, remote messages and credentials. They stop
    // a run only with negative values. Never a certificate check: libgit2's own verification stands.
    git_remote_callbacks callbacks();

    // While the returned watch lives, this thread's streams stop the run on `cancel` (until `sent`, which
    // they set when a push's pack is let go) and record their failures; make it right before the libgit2
    // call and keep it until `failed` is asked.
    Watch watch() {
        watched_ = true;
        return Watch(cancel, &sent);
    }

    // Applies the update, reports the progress unless one was reported less than `every` ago, and answers
    // whether libgit2 goes on (not when cancelled).
    bool tell(const Update& update);
    // A remote message (bytes, any encoding): its last non-blank line, cleaned, becomes the progress's
    // text. Whether libgit2 goes on; always after `sent`.
    bool said(std::string_view bytes);
    // Answers libgit2's request for credentials (libgit2's return value; `*out` set on 0).
    int sign_in(git_credential** out, const char* url, const char* user_from_url, unsigned int allowed);

    // How the run that libgit2 ended with `fault` is told: `Cancelled`, or a Problem. `address` is the
    // remote's address. Reads this thread's stream record when the run was watched: a push past its
    // negotiation may have been taken only once its request was handed to a connection.
    std::variant<Outcome, Problem> failed(const Fault& fault, std::string_view address);
    // The sign-in problem at `site`: whether a kept sign-in was refused.
    Problem unsigned_at(std::string_view site) const;
    // Records where the run goes (`source` and `target` full branch names, the remote's `address` as used)
    // once the run's checks passed, after checking it against the run's expectation and, with one, that the
    // repository stands as expected (its HEAD commit left to the push when a commit is expected). A planning
    // run ends here with an empty Problem.
    std::optional<Problem> bound(const std::string& source, std::string_view address,
                                 const std::string& target);
    // The text with its addresses unsigned and the run's hidden texts replaced.
    std::string clean(std::string_view text) const { return net::clean(text, hidden); }

  private:
    int refuse();
    // The last sign-in request was refused by the wire (the run ends on it).
    bool refused_ = false;
    // The run's streams were watched: this thread's record is the run's.
    bool watched_ = false;
};

}  // namespace ostrel_git::net
