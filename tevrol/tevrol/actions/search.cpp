// The incremental search: typing a pattern, confirming or abandoning it, and stepping through matches.
#include <algorithm>

#include "tevrol/actions/payloads.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions {

namespace {

// Selects the first match at or after the place the search began, else the first of the text.
void select_first(EditorState& s) {
    auto& m = s.search.matches;
    if (m.empty()) return;
    auto it =
        std::find_if(m.begin(), m.end(), [&](const Position& p) { return !(p < s.search.start_cursor); });
    std::size_t i = it == m.end() ? 0 : static_cast<std::size_t>(it - m.begin());
    s.search.selected_index = i;
    s.cursor = m[i];
}

// The matches are found once per pattern; a text changed since then is searched again, so that n and N
// never land where a match no longer is. The selection then starts again from the cursor.
bool refresh(EditorState& s) {
    auto& st = s.search;
    if (st.pattern.empty() || st.searched == s.lines) return false;
    st.trigger_search(s.lines);
    return true;
}

}  // namespace

void StartSearch::execute(EditorState& s) {
    s.search.pattern.clear();
    s.search.matches.clear();
    s.search.searched = s.lines;
    s.search.start_cursor = s.cursor;
}

void StopSearch::execute(EditorState& s) {
    s.search.pattern.clear();
    s.search.matches.clear();
    s.cursor = s.search.start_cursor;
}

void AppendCharToSearch::execute(EditorState& s) {
    s.search.push_char(ch);
    s.search.trigger_search(s.lines);
    select_first(s);
}

void RemoveCharFromSearch::execute(EditorState& s) {
    if (!s.search.pattern.empty()) s.search.pattern.pop_back();
    s.search.trigger_search(s.lines);
}

void FindFirst::execute(EditorState& s) {
    select_first(s);
}

void FindNext::execute(EditorState& s) {
    auto& st = s.search;
    if (!st.selected_index) return;
    if (refresh(s) && !st.matches.empty()) {
        // The last match at or before the cursor, so that its successor is the next one after it.
        auto it = std::upper_bound(st.matches.begin(), st.matches.end(), s.cursor);
        st.selected_index = it == st.matches.begin() ? st.matches.size() - 1
                                                     : static_cast<std::size_t>(it - st.matches.begin()) - 1;
    }
    std::size_t i = *st.selected_index + 1;
    if (i >= st.matches.size()) i = 0;
    st.selected_index = i;
    if (i < st.matches.size()) s.cursor = st.matches[i];
}

void FindPrevious::execute(EditorState& s) {
    auto& st = s.search;
    if (refresh(s) && !st.matches.empty()) {
        // The first match at or after the cursor, so that its predecessor is the one before it.
        auto it = std::lower_bound(st.matches.begin(), st.matches.end(), s.cursor);
        if (it == st.matches.end())
            st.selected_index.reset();
        else
            st.selected_index = static_cast<std::size_t>(it - st.matches.begin());
    }
    if (st.matches.empty()) return;
    std::size_t last = st.matches.size() - 1;
    std::size_t i =
        (!st.selected_index || *st.selected_index == 0) ? last : std::min(*st.selected_index - 1, last);
    st.selected_index = i;
    s.cursor = st.matches[i];
}

void GoToSelectedMatch::execute(EditorState& s) {
    refresh(s);
    auto& st = s.search;
    if (st.selected_index && *st.selected_index < st.matches.size())
        s.cursor = st.matches[*st.selected_index];
}

}  // namespace tevrol::actions
