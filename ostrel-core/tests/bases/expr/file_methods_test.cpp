/*
 * Checks what the methods of files and links give in formulas. Each case holds a formula, its
 * outcome as kind and shown text, and, where a third value stands, the row whose file is asked;
 * without one that file is Projects/2024/Plan.md. The rows come from shared test support, so
 * changing a row's tags, links or folder can alter outcomes in several tests.
 */
#include "ostrel_core/bases/expr/file_methods.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/formula_rows.hpp"

namespace file_methods_test {

namespace expr = ostrel_core::bases::expr;
using test_formulas::Case;
using test_formulas::expect_outcomes;
using test_formulas::outcome;

// Tags compare without regard to case or leading "#" signs, by whole segments from the front:
// 'area' and '#AREA/home' match, 'home' and 'are' do not. One matching argument is enough.
TEST(FileMethods, TagsAndFolders) {
    // Folders also match by whole leading segments, once outer slashes are trimmed; an empty or
    // absent folder is the root.
    expect_outcomes({
        {"file.hasTag('area')", "boolean:true"},
        {"file.hasTag('#AREA/home')", "boolean:true"},
        {"file.hasTag('##area/Home')", "boolean:true"},
        {"file.hasTag('home')", "boolean:false"},
        {"file.hasTag('are')", "boolean:false"},
        {"file.hasTag('x', 'project')", "boolean:true"},
        {"file.hasTag()", "boolean:false"},
        {"file.hasTag('project')", "boolean:true", 1},
        {"file.hasTag('projects')", "boolean:false", 1},
        {"file.hasTag('area')", "boolean:false", 2},
        {"file.inFolder('projects')", "boolean:true"},
        {"file.inFolder('/Projects/')", "boolean:true"},
        {"file.inFolder('//projects/2024//')", "boolean:true"},
        {"file.inFolder('')", "boolean:true"},
        {"file.inFolder('/')", "boolean:true"},
        {"file.inFolder()", "boolean:true"},
        {"file.inFolder('Proj')", "boolean:false"},
        {"file.inFolder('2024')", "boolean:false"},
        {"file.inFolder('projects/2024/x')", "boolean:false"},
        {"file.inFolder('img')", "boolean:false", 1},
        {"file.inFolder('IMG')", "boolean:true", 2},
    });
}

// A text that resolves to nothing is still matched against the row's unresolved links, ignoring
// case but in full: 'MISSING NOTE' is found, 'Missing' is not. A link value that leads nowhere,
// such as `gone`, gives false.
TEST(FileMethods, LinksPropertiesAndAsLink) {
    expect_outcomes({
        {"file.hasLink('Beta')", "boolean:true"},
        {"file.hasLink(file('Beta'))", "boolean:true"},
        {"file.hasLink(up)", "boolean:true"},
        {"file.hasLink('beta.md')", "boolean:true"},
        {"file.hasLink('missing note')", "boolean:true"},
        {"file.hasLink('MISSING NOTE')", "boolean:true"},
        {"file.hasLink('Missing')", "boolean:false"},
        {"file.hasLink(gone)", "boolean:false"},
        {"file.hasLink()", "boolean:false"},
        {"file.hasLink(this)", "boolean:false"},
        {"file.hasLink('Plan')", "boolean:true", 1},
        {"file.hasLink('Beta')", "boolean:false", 1},
        {"file.hasProperty('price')", "boolean:true"},
        {"file.hasProperty('Price')", "boolean:false"},
        {"file.hasProperty()", "boolean:false"},
        {"file.hasProperty('due')", "boolean:false", 1},
        {"file.asLink()", "link:Plan"},
        {"file.asLink('shown')", "link:shown"},
        {"file.asLink() == 'Projects/2024/Plan.md'", "boolean:true"},
        {"file.asLink(null).isEmpty()", "boolean:false"},
        {"file.foo()", "error: files have no foo()"},
        {"file.hasTag(missing_function())", "error: unknown function missing_function()"},
    });
}

// A link that resolves answers like its row's file; one that does not gives null for all but its own two
// methods and the four of every kind.
TEST(FileMethods, ThroughLinks) {
    // Arguments are worked out before the null of an unresolved link, so gone.foo() is null but
    // gone.foo(missing_function()) is an error. Between two unresolved links, linksTo() compares
    // targets without case or heading; a plain text does not match there, nor do two empty
    // targets.
    expect_outcomes({
        {"up.hasTag('project')", "boolean:true"},
        {"up.hasLink('Projects/2024/Plan')", "boolean:true"},
        {"up.inFolder('')", "boolean:true"},
        {"up.asLink()", "link:Beta"},
        {"up.foo()", "error: files have no foo()"},
        {"up.asFile()", "file:Beta"},
        {"up.asFile() == file('Beta')", "boolean:true"},
        {"gone.hasTag('project')", "null:"},
        {"gone.foo()", "null:"},
        {"gone.asFile()", "null:"},
        {"gone.isType('link')", "boolean:true"},
        {"gone.toString()", "string:[[Missing Note]]"},
        {"gone.foo(missing_function())", "error: unknown function missing_function()"},
        {"up.linksTo('Beta')", "boolean:true"},
        {"up.linksTo(file('Beta'))", "boolean:true"},
        {"up.linksTo(file)", "boolean:false"},
        {"link('Beta').linksTo(file)", "boolean:true", 1},
        {"link('Beta').linksTo(this)", "boolean:false", 1},
        {"up.linksTo()", "boolean:false"},
        {"gone.linksTo(link('missing note'))", "boolean:true"},
        {"gone.linksTo(link('[[Missing Note#part]]'))", "boolean:true"},
        {"gone.linksTo(link('Other'))", "boolean:false"},
        {"gone.linksTo('Missing Note')", "boolean:false"},
        {"gone.linksTo(up)", "boolean:false"},
        {"link('').linksTo(link('[[]]'))", "boolean:false"},
    });
}

}  // namespace file_methods_test
