#include "fields/SearchBoxRules.h"

#include <gtest/gtest.h>

using namespace gloamer;

TEST(SearchBoxRules, WordsSplitIdentifiersAtCaseAndSeparators)
{
    struct Case {
        QString text;
        QStringList words;
    } cases[] = {
        {"firstName", {"first", "name"}},
        {"first_name", {"first", "name"}},
        {"FIRST-NAME", {"first", "name"}},
        {"FirstName", {"first", "name"}},
        {"URLField", {"urlfield"}},
        {"address2Line", {"address2", "line"}},
        {"iOSVersion", {"i", "osversion"}},
        {"a  a", {"a", "a"}},
        {"--", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchBoxRules::words(c.text), c.words) << c.text.toStdString();
}

TEST(SearchBoxRules, MarkersByWordSubstringAndPhrase)
{
    struct Case {
        QString text;
        bool marks;
    } cases[] = {
        {"", false},
        {"Search\u2026", true},
        {"Researcher", false},
        {"busqueda", true},
        {"b\u00fasqueda", true},
        {"Busqueda", true},
        {"\u691c\u7d22\u30ad\u30fc\u30ef\u30fc\u30c9", true}, // 検索 inside a longer word
        {"\u05d4\u05d7\u05d9\u05e4\u05d5\u05e9", true}, // Hebrew "the search", prefix joined
        {"How can I help you today?", true},
        {"how can i hel", false},
        {"Email address", false},
        {"Write a comment", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchBoxRules::containsMarker(c.text), c.marks) << c.text.toStdString();
}

TEST(SearchBoxRules, BareSearchNames)
{
    struct Case {
        QString identifier;
        bool bare;
    } cases[] = {
        {"q", true},
        {"Q", false},
        {"searchInput", true},
        {"search_query_box", true},
        {"query", true},
        {"textarea", false},
        {"inputBox", false},
        {"searchResults", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchBoxRules::isBareSearchName(c.identifier), c.bare) << c.identifier.toStdString();
}

TEST(SearchBoxRules, StoredSignatures)
{
    struct Case {
        QString signature;
        bool searchBox;
    } cases[] = {
        {"app||lb=Reply to all|role=AXTextArea", true},
        {"app||id=replyField|role=AXTextField", false},
        {"app||id=site-search|role=AXTextField", false},
        {"app||id=searchInput|role=AXTextField", true},
        {"app||ph=Search products|role=AXTextField", true},
        {"app|host", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchBoxRules::isSearchBoxSignature(c.signature), c.searchBox) << c.signature.toStdString();
}
