// Edits of a scene's text that keep everything else of it: its comments, its layout and the
// line of every key before an inserted line. The explorer changes a scene this way, so that
// the scene it saves reads as the person's own file with a few numbers changed, and the
// view's problem lines name the lines of that file.
#pragma once

#include <toml++/toml.h>

#include <string>
#include <string_view>
#include <vector>

class SceneEdit {
public:
    explicit SceneEdit(std::string text);

    // Replaces the text of a node (a value, or a key from its first character to the end of
    // the value `through`).
    void Replace(const toml::source_region& region, std::string replacement);
    void Replace_Key_And_Value(const toml::key& key, const toml::node& value,
                               std::string replacement);
    // Adds `line` (without its line end) as the first line of a table given by a header
    // ([water.cdom]), or as the last entry of an inline table.
    void Add_To_Table(const toml::table& table, const std::string& line);
    // Adds text at the end of the file, on a line of its own.
    void Append(const std::string& text);

    // The text with every edit made.
    std::string Text() const;

private:
    // The byte offset of a (line, column) position, the column counted in code points as
    // toml++ counts it.
    std::size_t Offset(const toml::source_position& position) const;
    std::size_t Line_End(std::size_t line) const;  // the offset after the line's line end

    struct Edit {
        std::size_t begin = 0, end = 0;
        std::string text;
    };
    std::string text_;
    std::vector<std::size_t> lineStarts_;
    std::vector<Edit> edits_;
};

// A string as a TOML basic string, quotes included, every control character escaped.
std::string Toml_Quoted(std::string_view text);
