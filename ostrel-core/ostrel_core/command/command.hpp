// One user command: the only input of `Core::run`. The shell builds commands from keys, the palette,
// pickers, prompts and clicks, the hosts build some too; commands are plain values that can be copied and
// compared (the key table and the palette keep them). The 87 variants are numbered 0 to 86 in the order
// of the variant below (`Command::number`). Paths are vault-relative unless a vault folder is meant.
//
// A command is built from one of its kinds (`Command{Command::Open{path}}`). Copying, moving, destroying,
// comparing and building a command are defined once, in command.cpp: g++ instantiates a function chain
// as deep as each kind's place in the variant for every one of these operations, about 3,800 functions
// per operation for 87 kinds, in every source that performs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/git/standing.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/props/prop.hpp"
#include "ostrel_core/secrets/secret.hpp"
#include "ostrel_core/settings/pref.hpp"
#include "ostrel_core/text/offsets.hpp"
#include "ostrel_core/workspace/tab.hpp"

namespace ostrel_core::command {

using paths::Path;
// Where text goes into a note: a line index, or none for the place the vault operation chooses.
using At = std::optional<std::size_t>;

// The place of `T` among the kinds of `V` (a `std::variant`), or the number of kinds when it is not one.
template <class T, class V>
struct KindIndex;
template <class T, class... Kinds>
struct KindIndex<T, std::variant<Kinds...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<T, Kinds>...};
        std::size_t i = 0;
        while (i < sizeof...(Kinds) && !same[i]) ++i;
        return i;
    }();
};

#define QUONDEL_SAME(T) friend bool operator==(const T&, const T&) = default

struct Command {
    // --- 0 to 11: opening, showing, creating ---
    struct Open {
        Path path;
        bool new_tab = false;
        QUONDEL_SAME(Open);
    };
    struct OpenAt {
        Path path;
        std::uint64_t line = 0;
        bool new_tab = false;
        QUONDEL_SAME(OpenAt);
    };
    struct OpenLink {
        std::string text;
        QUONDEL_SAME(OpenLink);
    };
    struct Show {
        workspace::Tab tab;
        bool new_tab = false;
        QUONDEL_SAME(Show);
    };
    struct NewNote {
        Path folder;
        QUONDEL_SAME(NewNote);
    };
    struct NewCanvas {
        QUONDEL_SAME(NewCanvas);
    };
    struct NewFolder {
        Path folder;
        QUONDEL_SAME(NewFolder);
    };
    struct NewBase {
        std::optional<Path> folder;
        QUONDEL_SAME(NewBase);
    };
    struct NewTab {
        QUONDEL_SAME(NewTab);
    };
    struct Daily {
        QUONDEL_SAME(Daily);
    };
    struct Random {
        QUONDEL_SAME(Random);
    };
    struct Unique {
        QUONDEL_SAME(Unique);
    };
    // --- 12 to 22: changing files ---
    struct Rename {
        Path from;
        std::string to;
        QUONDEL_SAME(Rename);
    };
    struct Move {
        Path path;
        Path folder;
        QUONDEL_SAME(Move);
    };
    struct Trash {
        Path path;
        QUONDEL_SAME(Trash);
    };
    struct ToggleTask {
        Path path;
        std::size_t line = 0;
        QUONDEL_SAME(ToggleTask);
    };
    struct SetText {
        Path path;
        std::string text;
        QUONDEL_SAME(SetText);
    };
    // The note's text with its `removed` bytes at `from` replaced by `text`: an edit that costs what it
    // changes.
    struct ChangeText {
        Path path;
        std::size_t from = 0;
        std::size_t removed = 0;
        std::string text;
        QUONDEL_SAME(ChangeText);
    };
    struct InsertText {
        At at;
        Path path;
        std::string text;
        QUONDEL_SAME(InsertText);
    };
    struct InsertTemplate {
        At at;
        Path template_path;
        QUONDEL_SAME(InsertTemplate);
    };
    struct InsertBase {
        At at;
        QUONDEL_SAME(InsertBase);
    };
    struct Merge {
        Path other;
        QUONDEL_SAME(Merge);
    };
    // Byte offsets of the selection in the note's text.
    struct Extract {
        Path path;
        text::ByteOffset start;
        text::ByteOffset end;
        QUONDEL_SAME(Extract);
    };
    struct Bookmark {
        std::optional<Path> path;
        QUONDEL_SAME(Bookmark);
    };
    // --- 23 to 30: tabs, history, modes ---
    struct GoTab {
        std::size_t index = 0;
        QUONDEL_SAME(GoTab);
    };
    struct CloseTab {
        std::optional<std::size_t> index;
        QUONDEL_SAME(CloseTab);
    };
    struct MoveTab {
        std::size_t from = 0;
        std::size_t to = 0;
        QUONDEL_SAME(MoveTab);
    };
    struct Back {
        QUONDEL_SAME(Back);
    };
    struct Forward {
        QUONDEL_SAME(Forward);
    };
    struct ToggleReading {
        QUONDEL_SAME(ToggleReading);
    };
    struct ToggleSource {
        QUONDEL_SAME(ToggleSource);
    };
    struct SetMode {
        workspace::Mode mode = workspace::Mode::Live;
        QUONDEL_SAME(SetMode);
    };
    // --- 31 to 37: vaults, layouts, the recent list, reading again ---
    struct OpenVault {
        Path folder;
        QUONDEL_SAME(OpenVault);
    };
    struct ForgetVault {
        Path folder;
        QUONDEL_SAME(ForgetVault);
    };
    struct MakeVault {
        Path parent;
        std::string name;
        QUONDEL_SAME(MakeVault);
    };
    struct SaveLayout {
        std::string name;
        bool left = false;
        bool right = false;
        QUONDEL_SAME(SaveLayout);
    };
    struct LoadLayout {
        std::string name;
        QUONDEL_SAME(LoadLayout);
    };
    struct ClearRecent {
        QUONDEL_SAME(ClearRecent);
    };
    struct Reload {
        QUONDEL_SAME(Reload);
    };
    // --- 38 to 42: properties, snapshots, preferences ---
    // No value removes the key.
    struct SetProp {
        Path path;
        std::string key;
        std::optional<props::Val> value;
        QUONDEL_SAME(SetProp);
    };
    struct AddProp {
        Path path;
        std::string key;
        QUONDEL_SAME(AddProp);
    };
    struct SetPropKind {
        Path path;
        std::string key;
        props::Kind kind = props::Kind::Text;
        QUONDEL_SAME(SetPropKind);
    };
    struct RestoreSnapshot {
        Path path;
        std::string snapshot;
        QUONDEL_SAME(RestoreSnapshot);
    };
    struct SetPref {
        settings::Pref pref;
        QUONDEL_SAME(SetPref);
    };
    // --- 43 to 47: scripts ---
    struct NewScript {
        std::optional<Path> folder;
        QUONDEL_SAME(NewScript);
    };
    struct RunScript {
        std::optional<Path> path;
        QUONDEL_SAME(RunScript);
    };
    struct StopScript {
        std::optional<Path> path;
        QUONDEL_SAME(StopScript);
    };
    struct AllowScript {
        Path path;
        bool yes = false;
        QUONDEL_SAME(AllowScript);
    };
    struct AnswerScript {
        Path path;
        std::string answer;
        QUONDEL_SAME(AnswerScript);
    };
    // --- 48 to 56: the agent ---
    struct AgentSend {
        std::optional<std::uint64_t> line;
        std::string text;
        std::string selection;
        std::optional<Path> note;
        QUONDEL_SAME(AgentSend);
    };
    struct AgentStop {
        QUONDEL_SAME(AgentStop);
    };
    struct AgentNew {
        QUONDEL_SAME(AgentNew);
    };
    struct AgentDecide {
        std::uint8_t choice = 0;
        QUONDEL_SAME(AgentDecide);
    };
    struct AgentAnswer {
        std::string text;
        QUONDEL_SAME(AgentAnswer);
    };
    struct AgentModel {
        std::string model;
        QUONDEL_SAME(AgentModel);
    };
    struct AgentResume {
        std::string id;
        QUONDEL_SAME(AgentResume);
    };
    struct AgentRename {
        std::string id;
        std::string title;
        QUONDEL_SAME(AgentRename);
    };
    struct AgentDelete {
        std::string id;
        QUONDEL_SAME(AgentDelete);
    };
    // --- 57 to 80: git, with the vault folder setting at 74 ---
    struct GitFollow {
        Path path;
        QUONDEL_SAME(GitFollow);
    };
    struct GitMore {
        QUONDEL_SAME(GitMore);
    };
    struct GitCommit {
        std::string message;
        QUONDEL_SAME(GitCommit);
    };
    struct GitIdentify {
        std::string name;
        std::string email;
        QUONDEL_SAME(GitIdentify);
    };
    struct GitInit {
        QUONDEL_SAME(GitInit);
    };
    struct GitMerge {
        QUONDEL_SAME(GitMerge);
    };
    struct GitResolve {
        std::optional<Path> path;
        bool keep_markers = false;
        QUONDEL_SAME(GitResolve);
    };
    struct GitAbortMerge {
        std::optional<git::Standing> standing;
        QUONDEL_SAME(GitAbortMerge);
    };
    struct GitFetch {
        QUONDEL_SAME(GitFetch);
    };
    struct GitPush {
        QUONDEL_SAME(GitPush);
    };
    struct GitPull {
        QUONDEL_SAME(GitPull);
    };
    struct GitCancel {
        QUONDEL_SAME(GitCancel);
    };
    struct GitSuggest {
        QUONDEL_SAME(GitSuggest);
    };
    // The secret is wiped when the command goes away.
    struct GitSignIn {
        std::string user;
        secrets::Secret secret;
        std::optional<std::string> host;
        QUONDEL_SAME(GitSignIn);
    };
    struct GitSignOut {
        std::optional<std::string> host;
        QUONDEL_SAME(GitSignOut);
    };
    struct VaultSignIn {
        Path vault;
        std::string user;
        secrets::Secret secret;
        QUONDEL_SAME(VaultSignIn);
    };
    struct VaultSignOut {
        Path vault;
        QUONDEL_SAME(VaultSignOut);
    };
    // `which`: 0 templates, 1 attachments, 2 unique notes.
    struct SetVaultFolder {
        Path vault;
        std::string folder;
        std::uint8_t which = 0;
        QUONDEL_SAME(SetVaultFolder);
    };
    struct GitSetRemote {
        std::string address;
        QUONDEL_SAME(GitSetRemote);
    };
    struct GitCompare {
        Path path;
        std::optional<std::string> rev;
        QUONDEL_SAME(GitCompare);
    };
    struct GitKeepDiffs {
        std::vector<workspace::Tab> tabs;
        QUONDEL_SAME(GitKeepDiffs);
    };
    // A git problem: its title and text.
    struct GitAskAgent {
        std::optional<std::pair<std::string, std::string>> problem;
        QUONDEL_SAME(GitAskAgent);
    };
    struct GitConflictChat {
        QUONDEL_SAME(GitConflictChat);
    };
    struct GitChanges {
        std::optional<Path> path;
        QUONDEL_SAME(GitChanges);
    };
    // --- 81 to 85: the agent again ---
    struct AgentRetry {
        QUONDEL_SAME(AgentRetry);
    };
    struct AgentResend {
        std::string text;
        std::size_t index = 0;
        QUONDEL_SAME(AgentResend);
    };
    struct AgentCompact {
        QUONDEL_SAME(AgentCompact);
    };
    struct AgentSaveSession {
        QUONDEL_SAME(AgentSaveSession);
    };
    struct AgentInsertAnswer {
        At at;
        QUONDEL_SAME(AgentInsertAnswer);
    };

    using Value = std::variant<
        Open, OpenAt, OpenLink, Show, NewNote, NewCanvas, NewFolder, NewBase, NewTab, Daily, Random, Unique,
        Rename, Move, Trash, ToggleTask, SetText, InsertText, InsertTemplate, InsertBase, Merge, Extract,
        Bookmark, GoTab, CloseTab, MoveTab, Back, Forward, ToggleReading, ToggleSource, SetMode, OpenVault,
        ForgetVault, MakeVault, SaveLayout, LoadLayout, ClearRecent, Reload, SetProp, AddProp, SetPropKind,
        RestoreSnapshot, SetPref, NewScript, RunScript, StopScript, AllowScript, AnswerScript, AgentSend,
        AgentStop, AgentNew, AgentDecide, AgentAnswer, AgentModel, AgentResume, AgentRename, AgentDelete,
        GitFollow, GitMore, GitCommit, GitIdentify, GitInit, GitMerge, GitResolve, GitAbortMerge, GitFetch,
        GitPush, GitPull, GitCancel, GitSuggest, GitSignIn, GitSignOut, VaultSignIn, VaultSignOut,
        SetVaultFolder, GitSetRemote, GitCompare, GitKeepDiffs, GitAskAgent, GitConflictChat, GitChanges,
        AgentRetry, AgentResend, AgentCompact, AgentSaveSession, AgentInsertAnswer, ChangeText>;

    template <class T>
    static constexpr std::size_t kIndex = KindIndex<T, Value>::value;

    Value value;

    // A command of the kind `T`.
    template <class T>
    requires(kIndex<T> < std::variant_size_v<Value>) Command(T kind)  // NOLINT(google-explicit-constructor)
        : Command(Kind{kIndex<T>, &kind}) {}
    Command(const Command& other);
    Command(Command&& other) noexcept;
    Command& operator=(const Command& other);
    Command& operator=(Command&& other) noexcept;
    ~Command();

    // The variant's number, 0 to 86.
    std::size_t number() const { return value.index(); }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }

    friend bool operator==(const Command& a, const Command& b);

  private:
    // A kind's place in the variant and the value to move from, of that kind.
    struct Kind {
        std::size_t index;
        void* from;
    };
    explicit Command(Kind kind);
};

#undef QUONDEL_SAME

static_assert(std::variant_size_v<Command::Value> == 87);

}  // namespace ostrel_core::command
