/*
 * Turns the state of a one-line prompt into the words shown around its field, and typed numbers
 * into preferences. The kind asked for selects the title and the hint; kinds that carry a number
 * setting or a `which` go on to a table, with the index held to its last row. Titles and labels
 * are returned in English, while hints and refusals are already translated. Hints are worked out
 * from the core and the password store's state at the time of the call, so the same prompt can
 * read differently later. Nothing here applies an answer: `PrefText::pref` only builds the
 * preference or the message.
 */
#include "ostrel_tui/pick/prompt.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/pick/reads.hpp"

namespace ostrel_tui::pick {

namespace i18n = ostrel_core::i18n;
using ostrel_core::content::Limit;
using ostrel_core::settings::Pref;

namespace {

// Shared by the seven reading limits, whose rows therefore all accept 0.
constexpr std::string_view kLimitHint = "A longer file is cut here. 0 = no limit.";
// Where a secret typed into a prompt goes on a system without a password store.
constexpr std::string_view kKeyInSettings =
    "This system has no password store: the key is kept in settings.json, readable by anyone who can read "
    "your files.";
// Used when the store exists but refuses; `Prompt::hint` adds a sentence if settings.json still
// holds an older key.
constexpr std::string_view kKeyUnkept =
    "The password store cannot keep the key now (locked, or without a keyring): it is used until the app "
    "ends, and asked for again next time.";
// The text is translated with its placeholder still in it and the host filled in afterwards, so a
// translation has to keep the braces.
constexpr std::string_view kSignInInSettings =
    "This system has no password store: the sign-in for “{}” is kept in settings.json, readable by anyone "
    "who "
    "can read your files.";

// The views point at string literals, so what `label` and `hint` return stays valid after the
// `PrefText` is gone. Both bounds are inclusive.
struct PrefRow {
    std::string_view label;
    std::string_view hint;
    std::uint32_t lowest;
    std::uint32_t highest;
};

// The upper bound of a limit is the type's own: 4294967295 is accepted, and a larger number
// already fails in the parsing.
constexpr std::uint32_t kU32 = std::numeric_limits<std::uint32_t>::max();

// Indexed by `PrefText::index`, so the order is fixed: the seven limits in the order of `Limit`,
// then `SnapMinutes` (7) and `SnapDays` (8). A row left out would still compile, as an empty label
// with the bounds 0 to 0.
constexpr PrefRow kPrefRows[PrefText::Count] = {
    {"Text files: megabytes shown", kLimitHint, 0, kU32},
    {"Workbooks, documents, presentations: megabytes shown", kLimitHint, 0, kU32},
    {"Sheets: rows shown", kLimitHint, 0, kU32},
    {"Agent and scripts: megabytes of a workbook, document or presentation read", kLimitHint, 0, kU32},
    {"Agent and scripts: rows of a sheet read", kLimitHint, 0, kU32},
    {"Agent: kilobytes a tool gives at once", kLimitHint, 0, kU32},
    {"Agent: lines of a file read at once", kLimitHint, 0, kU32},
    {"Snapshot interval (minutes)",
     "A snapshot of a note is kept at most this often while it is edited (1 to 120).", 1, 120},
    {"Keep for (days)", "Snapshots are kept this long (1 to 365).", 1, 365},
};

// The index is a public byte that can hold more than the table has rows; it is clamped, so 12
// reads row 8 instead of memory past the end.
const PrefRow& row_of(PrefText p) {
    return kPrefRows[std::min<std::size_t>(p.index, PrefText::Count - 1)];
}

// In the order of `Ask::which`, as are the agent hints in `Prompt::hint`; a new field needs an
// entry in both and a higher clamp.
constexpr std::string_view kAgentTitles[] = {"Agent: Base URL", "Agent: API key", "Agent: Model",
                                             "Agent: Context size"};
// Also indexed by `which`, in step with the folder hints at the end of `Prompt::hint`.
constexpr std::string_view kFolderTitles[] = {
    "Template folder location", "Default location for new attachments", "Folder for unique notes"};

// Translates before filling: the lookup sees the fixed English text, and the value, such as a
// host, is put in untranslated.
std::string fill1(std::string_view english, std::string_view value) {
    return i18n::fill(i18n::tr(english), {value});
}

// Joins two sentences that are already translated; an empty second one leaves no blank at the end.
std::string both(std::string_view a, std::string_view b) {
    if (b.empty()) return std::string(a);
    return i18n::fill("{} {}", {a, b});
}

}  // namespace

std::string_view PrefText::label() const {
    return row_of(*this).label;
}

std::string_view PrefText::hint() const {
    return row_of(*this).hint;
}

std::uint32_t PrefText::lowest() const {
    return row_of(*this).lowest;
}

std::uint32_t PrefText::highest() const {
    return row_of(*this).highest;
}

// For the snapshot interval, " +15 " gives 15 minutes, while "0", "121", "1.5" and "-5" all give
// the message with the bounds 1 and 120.
std::expected<Pref, std::string> PrefText::pref(std::string_view typed) const {
    // One message serves every refusal, whether the text is no number or a number out of bounds.
    const auto refuse = [&] {
        const std::string lo = std::to_string(lowest());
        const std::string hi = std::to_string(highest());
        return std::unexpected(i18n::fill(i18n::tr("Type a number from {} to {}."), {lo, hi}));
    };
    // Blanks go first, so that a plus sign behind them is found. A blank after the sign stays and
    // is refused: "+ 5" is no number.
    std::string_view t = ostrel_core::text::trim(typed);
    // `std::from_chars` does not take a leading plus, so it is removed here. Only one is: "++5"
    // leaves "+5", which the digit check refuses.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    // Emptiness is tested on its own because `all_of` is true for an empty range; a lone "+" ends
    // here too.
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return refuse();
    }
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The error code catches a number too big for 32 bits, such as 4294967296, where `n` keeps its
    // 0 and would otherwise pass as "no limit".
    if (ec != std::errc{} || end != t.data() + t.size() || n < lowest() || n > highest()) return refuse();
    if (index == SnapMinutes) return Pref{Pref::SnapshotMinutes{n}};
    if (index == SnapDays) return Pref{Pref::SnapshotDays{n}};
    // Indexes 0 to 6 are the numeric values of `Limit`, as `PrefText::limit` stored them, so the
    // cast turns one back into its limit.
    return Pref{Pref::Limit{static_cast<Limit>(std::min<std::uint8_t>(index, 6)), n}};
}

// The two snapshot numbers come from the open vault's configuration, the limits from the settings.
std::string PrefText::value(const ostrel_core::app::Core& core) const {
    if (index == SnapMinutes) return std::to_string(core.vault.config.snap_minutes);
    if (index == SnapDays) return std::to_string(core.vault.config.snap_days);
    return std::to_string(ostrel_core::content::field(core.settings.limits,
                                                      static_cast<Limit>(std::min<std::uint8_t>(index, 6))));
}

// The field copies the text, so the caller's view need not outlive the call. Its constructor
// leaves `fresh` unset, hence the assignment afterwards. The notice starts out empty.
Prompt prompt(Ask ask, std::string_view text, bool fresh) {
    Prompt p{Field(text), std::nullopt, std::move(ask)};
    p.field.fresh = fresh && !text.empty();
    return p;
}

// `shown` masks by this answer alone, so a new kind that asks for a secret has to be added here or
// its text is drawn in clear. Of the agent's fields only number 1, the API key, counts.
bool Prompt::secret() const {
    return ask.kind == AskKind::SignInSecret || ask.kind == AskKind::VaultSignInSecret ||
           (ask.kind == AskKind::AgentField && ask.which == 1);
}

ostrel_core::secrets::Secret Prompt::secret_text() const {
    return ostrel_core::secrets::Secret(field.text);
}

// The mask has one bullet for each character, not each byte, so the cursor fits it unchanged:
// "pä55" has five bytes but gives four bullets, and a cursor at 2 stays between the second and
// third.
Field Prompt::shown() const {
    if (!secret()) return field;
    std::string mask;
    // A bullet takes three bytes in UTF-8.
    mask.reserve(field.chars() * 3);
    for (std::size_t i = field.chars(); i > 0; --i) mask += "•";
    Field masked(mask);
    // The constructor put the cursor at the end of the mask; the real position replaces it.
    masked.cursor = field.cursor;
    masked.fresh = field.fresh;
    return masked;
}

// Every view returned points at a literal, so it outlives the prompt.
std::string_view Prompt::title(const ostrel_core::app::Core& core) const {
    switch (ask.kind) {
        case AskKind::Rename: {
            const auto& folders = core.vault.folders;
            // The path counts as a folder only if the vault's folder list holds it; otherwise the
            // title speaks of a file.
            return std::ranges::find(folders, ask.path) != folders.end() ? "Rename folder" : "Rename file";
        }
        case AskKind::OpenVault:
            return "Open another vault";
        case AskKind::EditProp:
            return "Edit property";
        case AskKind::AddProp:
            return "Add file property";
        case AskKind::NewVaultName:
        case AskKind::NewVaultPlace:
            return "Create new vault";
        case AskKind::Number:
            return ask.pref.label();
        case AskKind::ScriptAnswer:
            return "Answer the script";
        case AskKind::AgentMessage:
            return "Agent: Send message";
        case AskKind::AgentReply:
            return "Answer the agent";
        case AskKind::AgentField:
            return kAgentTitles[std::min<std::size_t>(ask.which, 3)];
        case AskKind::CommitMessage:
            return "Commit message";
        case AskKind::GitName:
            return "Your name";
        case AskKind::GitEmail:
            return "Your e-mail address";
        case AskKind::Remote:
            return "Set remote";
        case AskKind::SignInUser:
        case AskKind::SignInSecret:
            return "Git: Sign in…";
        case AskKind::VaultDir:
            return kFolderTitles[std::min<std::size_t>(ask.which, 2)];
        case AskKind::VaultSignInUser:
        case AskKind::VaultSignInSecret:
            return "Git: Sign in for this vault…";
    }
    // Each kind returns above; this is reached only by a value outside the enumeration.
    return "";
}

std::string Prompt::hint(const ostrel_core::app::Core& core) const {
    using i18n::tr;
    switch (ask.kind) {
        case AskKind::Rename:
            return ostrel_core::paths::rel_str(ask.path);
        case AskKind::OpenVault:
            return std::string(tr("The folder of a vault (~ is the home folder)."));
        case AskKind::EditProp: {
            // The note is parsed anew at each call. If the property has gone meanwhile, the key
            // alone is the hint.
            const std::optional<ostrel_core::props::Prop> p = reads::prop_of(core, ask.path, ask.key);
            if (!p) return ask.key;
            const ostrel_core::props::Kind k = ostrel_core::props::kind(*p);
            // Lists and tags are typed as one line, so the hint names the separator: for the key
            // "tags" it reads "tags · the items between commas".
            if (k == ostrel_core::props::Kind::List || k == ostrel_core::props::Kind::Tags) {
                return i18n::fill("{} · {}", {std::string_view(ask.key), tr("the items between commas")});
            }
            if (k == ostrel_core::props::Kind::Date) {
                return i18n::fill("{} · {}", {std::string_view(ask.key), tr("a date: YYYY-MM-DD")});
            }
            return ask.key;
        }
        case AskKind::AddProp:
            return std::string(tr("Property name"));
        case AskKind::NewVaultName:
            return std::string(tr("Name"));
        case AskKind::NewVaultPlace:
            return fill1("Location of “{}” (~ is the home folder).", ask.name);
        case AskKind::Number:
            return std::string(tr(ask.pref.hint()));
        case AskKind::ScriptAnswer:
            return reads::script_status(core, ask.path);
        case AskKind::AgentReply:
            return reads::agent_question(core);
        case AskKind::AgentMessage:
            return std::string(
                tr("Ask about your vault. /help lists commands, @[[Note]] sends a note along."));
        case AskKind::AgentField: {
            // Only the key depends on the store. With a working store it falls through to the
            // table, like the other fields.
            if (ask.which == 1 && ostrel_core::secrets::place() == ostrel_core::secrets::Place::Settings) {
                return std::string(tr(kKeyInSettings));
            }
            if (ask.which == 1 && ostrel_core::secrets::place() == ostrel_core::secrets::Place::Refused) {
                // The key typed replaces the one in the settings, which then goes.
                if (!core.settings.agent_key.empty())
                    return both(tr(kKeyUnkept), tr("The older key in settings.json is removed."));
                return std::string(tr(kKeyUnkept));
            }
            constexpr std::string_view hints[] = {
                "Where the endpoint is, e.g. http://localhost:11434/v1 for a language-model server on this "
                "computer. "
                "Empty: there is no agent.",
                "Kept in the system's password store, never in the vault.",
                "The name the endpoint knows it by.",
                "Tokens the model's context holds. Older turns are summarised when the conversation nears "
                "it. "
                "Never sent.",
            };
            return std::string(tr(hints[std::min<std::size_t>(ask.which, 3)]));
        }
        // An empty message is meaningful only during a merge, so the hint depends on whether one
        // is in progress.
        case AskKind::CommitMessage:
            return std::string(reads::git_merging(core)
                                   ? tr("Concludes the merge. Empty: git's own message for it.")
                                   : tr("All changes of the vault are committed with it."));
        case AskKind::GitName:
        case AskKind::GitEmail:
            return both(tr("Git does not know your name and e-mail address yet: a commit says who made it."),
                        tr("They are kept in this repository's settings."));
        case AskKind::Remote:
            return std::string(tr("Remote address (https://…)"));
        case AskKind::SignInUser:
        case AskKind::VaultSignInUser:
            return both(fill1("User name at {} (may stay empty with a token).", ask.host),
                        reads::sign_in_hint(ask.host));
        case AskKind::SignInSecret:
        case AskKind::VaultSignInSecret:
            // The three wordings tell where the secret will end up: in settings.json, in memory
            // until the app ends, or in the store. Each is followed by the advice for the host.
            if (ostrel_core::secrets::place() == ostrel_core::secrets::Place::Settings) {
                return both(both(fill1("Password or token for {}: not shown.", ask.host),
                                 fill1(kSignInInSettings, ask.host)),
                            reads::sign_in_hint(ask.host));
            }
            if (ostrel_core::secrets::place() == ostrel_core::secrets::Place::Refused) {
                return both(
                    fill1("Password or token for {}: not shown. The password store cannot keep it now "
                          "(locked, or without a keyring): it is used until the app ends, and asked for "
                          "again next time.",
                          ask.host),
                    reads::sign_in_hint(ask.host));
            }
            return both(fill1("Password or token for {}: not shown, and kept in the system's password store.",
                              ask.host),
                        reads::sign_in_hint(ask.host));
        case AskKind::VaultDir: {
            constexpr std::string_view hints[] = {
                "Notes in this folder are offered by “Insert template”. Placeholders: {{title}}, {{date}}, "
                "{{time}}.",
                "Files dropped or pasted into a note are copied here. Empty = vault root folder.",
                "“Create new unique note” puts notes named by date and time here. Empty = vault root folder.",
            };
            // Translated but not filled, so the double braces of the template placeholders are
            // shown as written.
            return std::string(tr(hints[std::min<std::size_t>(ask.which, 2)]));
        }
    }
    return {};
}

}  // namespace ostrel_tui::pick
