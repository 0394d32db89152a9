// Edits of a scene's text at the positions toml++ gives its keys and values.
#include "explore/scene_edit.h"

#include <algorithm>
#include <cstdio>

SceneEdit::SceneEdit(std::string text) : text_(std::move(text)) {
    lineStarts_.push_back(0);
    for (std::size_t k = 0; k < text_.size(); ++k)
        if (text_[k] == '\n') lineStarts_.push_back(k + 1);
}

std::size_t SceneEdit::Offset(const toml::source_position& position) const {
    const std::size_t line = std::clamp<std::size_t>(position.line, 1, lineStarts_.size());
    std::size_t offset = lineStarts_[line - 1];
    // Columns count code points: step over a lead byte and its continuation bytes.
    for (std::size_t column = 1; column < position.column && offset < text_.size(); ++column) {
        ++offset;
        while (offset < text_.size() && (static_cast<unsigned char>(text_[offset]) & 0xC0) == 0x80)
            ++offset;
    }
    return offset;
}

std::size_t SceneEdit::Line_End(std::size_t line) const {
    return line < lineStarts_.size() ? lineStarts_[line] : text_.size();
}

void SceneEdit::Replace(const toml::source_region& region, std::string replacement) {
    edits_.push_back({Offset(region.begin), Offset(region.end), std::move(replacement)});
}

void SceneEdit::Replace_Key_And_Value(const toml::key& key, const toml::node& value,
                                      std::string replacement) {
    edits_.push_back(
        {Offset(key.source().begin), Offset(value.source().end), std::move(replacement)});
}

void SceneEdit::Add_To_Table(const toml::table& table, const std::string& line) {
    if (table.is_inline()) {
        // Before the closing brace, after the last entry.
        const std::size_t brace = Offset(table.source().end) - 1;
        edits_.push_back({brace, brace, (table.empty() ? " " : ", ") + line + " "});
        return;
    }
    const std::size_t after = Line_End(table.source().end.line);
    const bool lineEnd = after > 0 && text_[after - 1] == '\n';
    edits_.push_back({after, after, (lineEnd ? "" : "\n") + line + "\n"});
}

void SceneEdit::Append(const std::string& text) {
    const bool lineEnd = text_.empty() || text_.back() == '\n';
    edits_.push_back({text_.size(), text_.size(), (lineEnd ? "\n" : "\n\n") + text + "\n"});
}

std::string SceneEdit::Text() const {
    std::vector<Edit> edits = edits_;
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        if (edit.begin < at) continue;  // overlapping edits: the first one stands
        out.append(text_, at, edit.begin - at);
        out += edit.text;
        at = std::max(edit.end, edit.begin);
    }
    out.append(text_, at, std::string::npos);
    return out;
}

std::string Toml_Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}
