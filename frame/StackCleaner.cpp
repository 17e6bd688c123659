/*
 * Rewrites each stack entry as a readable signature in a single pass. CleanStack hands every entry
 * to CleanMangledFunction, which drops the start-up frames, splits the rest at "%" into name,
 * result codes and parameter codes, and has ParseParams decode the two code fields separately.
 * Marker characters in the name ($, =, *, #) then add words to the decoded parameters or choose
 * the leading keyword, and are removed from the name. An empty string is the signal for "no line"
 * between the two functions.
 */
#include "frame/StackCleaner.h"

#include "platform/StackTrace.h"
#include "platform/Yield.h"

#include <algorithm>
#include <cstddef>

namespace StackCleaner {

namespace {

// Says how the next character is read. Object lasts until ">"; Int, UInt, Float and Array each
// take exactly one character and fall back to Ready.
enum class ParseState { Ready, Object, Int, UInt, Float, Array };

/// The numeric value of one character: its digit value, 0 for anything that is not a digit.
int CharValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Empty fields are kept, so the result always has one field more than there are separators: "a%%b"
// gives "a", "" and "b". CleanMangledFunction needs this to tell an empty result field from a
// missing one.
std::vector<std::string> SplitFields(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

void RemoveAll(std::string& text, char c) { std::erase(text, c); }

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

} // namespace

// The list is built on the first call and lives until the program ends, so callers may hold the
// reference.
const std::vector<std::string>& StartupFrames()
{
    // The framework's two frames first and last, as the stack lists them around the program's
    // own start-up steps, then the platform's event loop itself, which stands under every handler.
    static const std::vector<std::string> frames = {
        std::string(platform::kRegisterApplicationFrame),
        "_NewAppInstance",
        "_Main",
        "% main",
        std::string(platform::kRunEventLoopFrame),
        platform::ApplicationRunFrame(),
    };
    return frames;
}

std::vector<std::string> ParseParams(const std::string& codes)
{
    std::vector<std::string> out;
    std::string objectName;
    // Array and byref marks come before the type they belong to, so only the index that type will
    // take in out is noted here; the text is changed after the loop.
    std::vector<std::size_t> arrayPositions;
    std::vector<int> arrayDimensions;
    std::vector<std::size_t> byrefPositions;
    ParseState state = ParseState::Ready;

    for (char c : codes) {
        switch (state) {
        case ParseState::Ready:
            switch (c) {
            case 'i': state = ParseState::Int; break;
            case 'u': state = ParseState::UInt; break;
            case 'o': state = ParseState::Object; break;
            case 'f': state = ParseState::Float; break;
            case 'A': state = ParseState::Array; break;
            case 'b': out.emplace_back("boolean"); break;
            case 's': out.emplace_back("string"); break;
            case 'c': out.emplace_back("color"); break;
            // The next readable type takes this place.
            case '&': byrefPositions.push_back(out.size()); break;
            default: break; // variants, pointers, structures: not shown
            }
            break;
        case ParseState::Object:
            // The name is stored only at ">", so an object name that the text breaks off is left
            // out.
            if (c == '>') {
                out.push_back(objectName);
                objectName.clear();
                state = ParseState::Ready;
            } else if (c != '<') {
                objectName += c;
            }
            break;
        case ParseState::Int:
        case ParseState::UInt:
            // The digit counts bytes and the name counts bits: "i4" gives "int32" and "u8" gives
            // "uint64".
            out.push_back((state == ParseState::Int ? "int" : "uint") + std::to_string(CharValue(c) * 8));
            state = ParseState::Ready;
            break;
        // A float of a size other than 4 or 8 adds no type.
        case ParseState::Float:
            if (c == '4')
                out.emplace_back("single");
            else if (c == '8')
                out.emplace_back("double");
            state = ParseState::Ready;
            break;
        case ParseState::Array:
            arrayPositions.push_back(out.size());
            arrayDimensions.push_back(CharValue(c));
            state = ParseState::Ready;
            break;
        }
        platform::yieldPoint();
    }

    // Array suffixes before byref prefixes, so "&A1s" reads "byref string()". A position past the
    // end (no readable type followed) is passed over.
    for (std::size_t k = 0; k < arrayPositions.size(); ++k) {
        if (arrayPositions[k] >= out.size())
            continue;
        // One comma fewer than dimensions: "A1s" becomes "string()" and "A2s" becomes "string(,)".
        // The lower bound of 0 matters because a count of 0 would give -1, which turns into a huge
        // length when cast to size_t.
        out[arrayPositions[k]] += "(" + std::string(static_cast<std::size_t>(std::max(arrayDimensions[k] - 1, 0)), ',') + ")";
    }
    for (std::size_t position : byrefPositions)
        if (position < out.size())
            out[position] = "byref " + out[position];
    return out;
}

std::string CleanMangledFunction(const std::string& entry)
{
    const auto& startup = StartupFrames();
    if (std::find(startup.begin(), startup.end(), entry) != startup.end())
        return {};
    const std::vector<std::string> fields = SplitFields(entry, '%');
    // Fields after the third are ignored.
    if (fields.size() < 3)
        return {};

    std::string name = fields[0];
    std::string result;
    if (!fields[1].empty()) {
        const std::vector<std::string> results = ParseParams(fields[1]);
        // With several readable types in the result field the last one counts. If none is
        // readable, result stays empty and the entry is shown without "as".
        if (!results.empty())
            result = results.back();
    }
    std::vector<std::string> params = ParseParams(fields[2]);

    if (!Contains(name, '$')) {
        // A method lists its object first; it is dropped when it is the name's own owner, which
        // keeps the object of a window's method (winMain.winMain.Thread1_Run) in the list.
        const std::string owner = name.substr(0, name.find('.'));
        // For "AppVMK.Event_UnhandledException%b%o<AppVMK>o<RuntimeException>" the owner is
        // "AppVMK", equal to the first parameter, so only RuntimeException remains. A name without
        // "." is its own owner, since substr then takes the whole text.
        if (!params.empty() && owner == params.front())
            params.erase(params.begin());
    } else {
        if (!params.empty())
            params.front() = "extends " + params.front();
        RemoveAll(name, '$');
    }
    // The "=" and "*" marks both go to the last parameter, and the later test puts its word in
    // front: a name with both yields "paramarray assigns T".
    if (Contains(name, '=')) {
        if (!params.empty())
            params.back() = "assigns " + params.back();
        RemoveAll(name, '=');
    }
    if (Contains(name, '*')) {
        if (!params.empty())
            params.back() = "paramarray " + params.back();
        RemoveAll(name, '*');
    }
    std::string kind;
    // "#" outranks the result: such an entry is an Event even when it has a result type, which is
    // still appended at the end.
    if (Contains(name, '#')) {
        kind = "Event";
        RemoveAll(name, '#');
    } else {
        kind = result.empty() ? "Sub" : "Function";
    }

    std::string line = kind + " " + name;
    if (params.empty()) {
        line += "()";
    } else {
        line += "( ";
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i > 0)
                line += ", ";
            line += params[i];
        }
        line += " )";
    }
    if (!result.empty())
        line += " as " + result;
    return line;
}

std::vector<std::string> CleanStack(const platform::RuntimeException& error)
{
    std::vector<std::string> lines;
    for (const std::string& entry : error.Stack) {
        std::string line = CleanMangledFunction(entry);
        if (!line.empty())
            lines.push_back(std::move(line));
        platform::yieldPoint();
    }
    return lines;
}

} // namespace StackCleaner
