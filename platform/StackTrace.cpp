#include "platform/StackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#if defined(__linux__)
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform {

namespace {

constexpr int kMaxFrames = 128;

// ---- Reading demangled signatures -------------------------------------------------------------

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool IsOpen(char c) { return c == '<' || c == '(' || c == '[' || c == '{'; }
bool IsClose(char c) { return c == '>' || c == ')' || c == ']' || c == '}'; }
bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

/// Length of the operator symbol that follows the word "operator" at `pos` ("()", "[]", "<<=", "->"
/// ...); 0 for the named operators (new, delete, conversions), whose text reads as ordinary words.
std::size_t OperatorSymbolLength(std::string_view text, std::size_t pos)
{
    if (text.substr(pos, 2) == "()" || text.substr(pos, 2) == "[]")
        return 2;
    std::size_t n = 0;
    while (pos + n < text.size() && std::strchr("+-*/%^&|~!=<>,", text[pos + n]) != nullptr)
        ++n;
    return n;
}

/// True when "operator" ends exactly at `end` as a word of its own.
bool EndsWithOperatorWord(std::string_view text, std::size_t end)
{
    constexpr std::string_view word = "operator";
    if (end < word.size() || text.substr(end - word.size(), word.size()) != word)
        return false;
    return end == word.size() || !IsIdentifierChar(text[end - word.size() - 1]);
}

/// Calls `visit(pos)` for every character at nesting depth 0, stepping over operator symbols, and
/// stops early when `visit` answers false.
template <class Visit>
void ScanTopLevel(std::string_view text, Visit visit)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (depth == 0 && EndsWithOperatorWord(text, i)) {
            const std::size_t n = OperatorSymbolLength(text, i);
            if (n > 0) {
                i += n - 1;
                continue;
            }
        }
        const char c = text[i];
        if (depth == 0 && !visit(i))
            return;
        if (IsOpen(c))
            ++depth;
        else if (IsClose(c) && depth > 0)
            --depth;
    }
}

/// Splits at every top-level occurrence of `separator`.
std::vector<std::string_view> SplitTopLevel(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    ScanTopLevel(text, [&](std::size_t i) {
        if (i >= start && text.substr(i, separator.size()) == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + separator.size();
        }
        return true;
    });
    parts.push_back(text.substr(start));
    return parts;
}

/// Removes bracketed groups of one kind ("<...>", "[abi:...]", "(...)") at any depth.
std::string RemoveGroups(std::string_view text, char open, char close)
{
    std::string out;
    int depth = 0;
    for (char c : text) {
        if (c == open)
            ++depth;
        else if (c == close && depth > 0)
            --depth;
        else if (depth == 0)
            out += c;
    }
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

/// One part of a qualified name in display form: no template arguments, no ABI tags, no
/// parameter list of an enclosing function; empty for an unnamed namespace.
std::string DisplayPart(std::string_view part)
{
    part = Trim(part);
    if (part == "(anonymous namespace)")
        return {};
    if (StartsWith(part, "operator"))
        return std::string(part);
    std::string text = RemoveGroups(part, '<', '>');
    text = RemoveGroups(text, '[', ']');
    return RemoveGroups(text, '(', ')');
}

/// The display form of a qualified name: parts joined with ".", the framework namespace dropped.
std::string DisplayName(std::string_view qualified)
{
    std::string out;
    bool first = true;
    for (std::string_view raw : SplitTopLevel(qualified, "::")) {
        std::string part = DisplayPart(raw);
        if (part.empty() || (first && part == "platform")) {
            first = false;
            continue;
        }
        first = false;
        if (!out.empty())
            out += '.';
        out += part;
    }
    return out;
}

/// The first template argument of "name<arg, ...>".
std::string_view FirstTemplateArgument(std::string_view type)
{
    const std::size_t open = type.find('<');
    if (open == std::string_view::npos || type.back() != '>')
        return {};
    std::string_view inner = type.substr(open + 1, type.size() - open - 2);
    return Trim(SplitTopLevel(inner, ",").front());
}

bool IsQualifiedIdentifier(std::string_view type)
{
    if (type.empty() || !(IsIdentifierChar(type.front()) || type.front() == '('))
        return false;
    const std::string plain = RemoveGroups(RemoveGroups(type, '<', '>'), '[', ']');
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        if (IsIdentifierChar(c) || c == ':')
            continue;
        if (StartsWith(std::string_view(plain).substr(i), "(anonymous namespace)")) {
            i += std::strlen("(anonymous namespace)") - 1;
            continue;
        }
        return false;
    }
    return plain.find(' ') == std::string::npos;
}

std::string_view WithoutConst(std::string_view type)
{
    type = Trim(type);
    if (StartsWith(type, "const "))
        type.remove_prefix(6);
    if (EndsWith(type, " const"))
        type.remove_suffix(6);
    return Trim(type);
}

bool IsValueCode(std::string_view code) { return !code.empty() && code.front() != 'o' && code.front() != 'A'; }

std::string TypeCode(std::string_view type);

/// Built-in types that have no code of their own (char, void, wide characters ...).
bool IsFundamental(std::string_view type)
{
    static constexpr std::array<std::string_view, 9> names = {
        "char", "void", "wchar_t", "char8_t", "char16_t", "char32_t", "__int128", "nullptr_t", "auto"};
    return std::find(names.begin(), names.end(), type) != names.end();
}

/// Objects: named classes, through a pointer, std::shared_ptr or std::optional; else empty.
std::string ObjectCode(std::string_view type)
{
    type = WithoutConst(type);
    if (StartsWith(type, "std::") || StartsWith(type, "boost::") || StartsWith(type, "__gnu_cxx::"))
        return {};
    if (!IsQualifiedIdentifier(type) || IsFundamental(type))
        return {};
    const std::string name = DisplayName(type);
    return name.empty() ? std::string() : "o<" + name + ">";
}

std::string TypeCode(std::string_view type)
{
    type = Trim(type);
    if (EndsWith(type, "&&"))
        return TypeCode(type.substr(0, type.size() - 2));
    if (EndsWith(type, "&")) {
        std::string_view base = Trim(type.substr(0, type.size() - 1));
        if (EndsWith(base, " const") || StartsWith(base, "const "))
            return TypeCode(WithoutConst(base));
        // A non-const reference lets the callee change the caller's value; objects and arrays are
        // references in the runtime already.
        std::string code = TypeCode(base);
        return IsValueCode(code) ? "&" + code : code;
    }
    type = WithoutConst(type);
    if (EndsWith(type, "*")) {
        std::string_view base = WithoutConst(type.substr(0, type.size() - 1));
        return ObjectCode(base);
    }

    static const std::map<std::string_view, std::string_view> builtins = {
        {"signed char", "i1"}, {"short", "i2"}, {"int", "i4"}, {"long", "i8"}, {"long long", "i8"},
        {"unsigned char", "u1"}, {"unsigned short", "u2"}, {"unsigned int", "u4"}, {"unsigned long", "u8"},
        {"unsigned long long", "u8"}, {"float", "f4"}, {"double", "f8"}, {"bool", "b"},
    };
    if (auto it = builtins.find(type); it != builtins.end())
        return std::string(it->second);
    if (type == "std::string" || type == "std::string_view"
        || StartsWith(type, "std::__cxx11::basic_string<char,") || StartsWith(type, "std::basic_string<char,")
        || StartsWith(type, "std::basic_string_view<char,"))
        return "s";
    if (type == "platform::Color")
        return "c";
    if (StartsWith(type, "std::vector<")) {
        const std::string element = TypeCode(FirstTemplateArgument(type));
        return element.empty() ? std::string() : "A1" + element;
    }
    if (StartsWith(type, "std::shared_ptr<") || StartsWith(type, "std::optional<"))
        return TypeCode(FirstTemplateArgument(type));
    return ObjectCode(type);
}

struct Signature {
    std::vector<std::string> rawOwner; ///< the owner's parts as written in C++
    std::string owner; ///< display form
    std::string name; ///< display form of the whole qualified name
    std::string result;
    std::vector<std::string> params;
    bool surelyMember = false;
};

bool IsLibraryNamespace(std::string_view first, std::string_view second)
{
    static constexpr std::array<std::string_view, 7> libraries = {"std",    "__gnu_cxx", "__cxxabiv1", "boost",
                                                                  "QtPrivate", "testing", "benchmark"};
    for (std::string_view library : libraries)
        if (first == library)
            return true;
    return first == "platform" && (second == "detail" || second == "(anonymous namespace)");
}

std::optional<Signature> ParseSignature(std::string_view demangled)
{
    std::string_view text = Trim(demangled);
    // Out-of-line parts of a function ("[clone .cold]") are shown as the function.
    while (EndsWith(text, "]")) {
        const std::size_t clone = text.rfind(" [clone ");
        if (clone == std::string_view::npos)
            break;
        text = Trim(text.substr(0, clone));
    }

    // The parameter list is the top-level "(...)" that is not followed by "::" (which would make
    // it the parameters of a function enclosing a local class).
    std::optional<std::size_t> open;
    std::size_t close = 0;
    {
        std::size_t from = 0;
        while (true) {
            std::optional<std::size_t> found;
            ScanTopLevel(text, [&](std::size_t i) {
                if (i >= from && text[i] == '(' && !StartsWith(text.substr(i), "(anonymous namespace)")) {
                    found = i;
                    return false;
                }
                return true;
            });
            if (!found)
                break;
            int depth = 0;
            std::size_t j = *found;
            for (; j < text.size(); ++j) {
                if (IsOpen(text[j]))
                    ++depth;
                else if (IsClose(text[j]) && --depth == 0)
                    break;
            }
            if (j >= text.size())
                return std::nullopt;
            std::string_view rest = Trim(text.substr(j + 1));
            if (StartsWith(rest, "::")) {
                from = j + 1;
                continue;
            }
            open = *found;
            close = j;
            break;
        }
    }

    Signature sig;
    std::string_view head = text;
    std::string_view qualifiers;
    std::string_view paramText;
    if (open) {
        head = Trim(text.substr(0, *open));
        paramText = text.substr(*open + 1, close - *open - 1);
        qualifiers = Trim(text.substr(close + 1));
    }

    // A leading result type (function templates carry one): the name starts after the last
    // top-level blank that does not belong to "operator new" or a conversion operator.
    std::string_view resultText;
    std::optional<std::size_t> blank;
    ScanTopLevel(head, [&](std::size_t i) {
        if (head[i] == ' ' && !EndsWithOperatorWord(head, i))
            blank = i;
        return true;
    });
    if (blank) {
        resultText = Trim(head.substr(0, *blank));
        head = Trim(head.substr(*blank + 1));
    }

    const std::vector<std::string_view> rawParts = SplitTopLevel(head, "::");
    for (std::string_view part : rawParts)
        if (part.find("{lambda") != std::string_view::npos || part.find("{unnamed") != std::string_view::npos)
            return std::nullopt;
    if (IsLibraryNamespace(Trim(rawParts.front()), rawParts.size() > 1 ? Trim(rawParts[1]) : std::string_view()))
        return std::nullopt;
    // The meta-object glue that Qt's code generator adds to a class.
    if (StartsWith(Trim(rawParts.back()), "qt_"))
        return std::nullopt;

    std::vector<std::string> parts;
    for (std::size_t i = 0; i < rawParts.size(); ++i) {
        std::string part = DisplayPart(rawParts[i]);
        if (part.empty() || (parts.empty() && part == "platform"))
            continue;
        parts.push_back(std::move(part));
    }
    if (parts.empty())
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < rawParts.size(); ++i)
        sig.rawOwner.emplace_back(Trim(rawParts[i]));

    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            sig.name += '.';
        sig.name += parts[i];
        if (i + 2 == parts.size())
            sig.owner = sig.name;
    }
    if (parts.size() >= 2) {
        const std::string& member = parts.back();
        const std::string& ownerLast = parts[parts.size() - 2];
        const bool qualified = qualifiers.find("const") != std::string_view::npos
            || qualifiers.find("volatile") != std::string_view::npos || StartsWith(qualifiers, "&");
        sig.surelyMember = qualified || member == ownerLast || (!member.empty() && member.front() == '~');
    }

    if (!resultText.empty() && resultText != "void")
        sig.result = TypeCode(resultText);
    if (Trim(paramText) != "void") {
        for (std::string_view param : SplitTopLevel(paramText, ",")) {
            if (Trim(param).empty())
                continue;
            std::string code = TypeCode(param);
            if (!code.empty())
                sig.params.push_back(std::move(code));
        }
    }
    return sig;
}

std::string Render(const Signature& sig, bool member)
{
    std::string entry = sig.name + "%" + sig.result + "%";
    if (member && !sig.owner.empty())
        entry += "o<" + sig.owner + ">";
    for (const std::string& param : sig.params)
        entry += param;
    return entry;
}

// ---- Capturing ----------------------------------------------------------------------------------

struct FreeDeleter {
    void operator()(char* p) const noexcept { std::free(p); }
};

std::string Demangle(const char* symbol)
{
    int status = 0;
    std::unique_ptr<char, FreeDeleter> text(abi::__cxa_demangle(symbol, nullptr, nullptr, &status));
    return status == 0 && text ? std::string(text.get()) : std::string();
}

/// The Itanium encoding of a plain qualified class name, for looking up its vtable.
std::optional<std::string> EncodeOwner(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return std::nullopt;
    std::string encoded;
    for (const std::string& part : parts) {
        for (char c : part)
            if (!IsIdentifierChar(c) || c == '$')
                return std::nullopt;
        encoded += std::to_string(part.size()) + part;
    }
    return parts.size() == 1 ? encoded : "N" + encoded + "E";
}

bool OwnerIsClass(const std::vector<std::string>& rawOwner)
{
    const auto encoded = EncodeOwner(rawOwner);
    if (!encoded)
        return false;
    for (const char* prefix : {"_ZTV", "_ZTI"})
        if (dlsym(RTLD_DEFAULT, (prefix + *encoded).c_str()) != nullptr)
            return true;
    return false;
}

/// What one return address contributes to a captured stack.
struct FrameInfo {
    std::optional<std::string> entry; ///< none: not listed
    bool isMain = false; ///< the process entry, which ends the list
    bool isCapture = false; ///< inside CaptureMangledStack itself
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, std::string> named; ///< function start -> fixed entry
    std::unordered_map<const void*, FrameInfo> rendered; ///< return address -> what it shows
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry; // used by exceptions made during static destruction
    return *registry;
}

/// The object that holds this code: frames outside it belong to shared libraries.
const void* OwnObjectBase()
{
    static const void* base = [] {
        Dl_info info {};
        return dladdr(reinterpret_cast<const void*>(&OwnObjectBase), &info) != 0 ? info.dli_fbase : nullptr;
    }();
    return base;
}

struct FrameSymbol {
    const void* start = nullptr;
    std::string name; ///< as linked (mangled)
};

#if defined(__linux__)
/// The function symbols of the program file itself, read once from its symbol table: unlike the
/// dynamic symbol table it also names functions without external linkage and the out-of-line
/// parts of functions ("[clone .cold]"), where throwing code usually lies.
class ElfSymbols {
public:
    /// The table of the running program, or null when its file has none (stripped).
    static const ElfSymbols* Own()
    {
        static const ElfSymbols* table = Load();
        return table;
    }

    std::optional<FrameSymbol> Find(const void* pc) const
    {
        const auto address = reinterpret_cast<std::uintptr_t>(pc);
        auto it = std::upper_bound(mSymbols.begin(), mSymbols.end(), address,
                                   [](std::uintptr_t a, const Entry& e) { return a < e.start; });
        if (it == mSymbols.begin())
            return std::nullopt;
        --it;
        if (address >= it->start + it->size)
            return std::nullopt;
        return FrameSymbol {reinterpret_cast<const void*>(it->start), it->name};
    }

private:
    struct Entry {
        std::uintptr_t start;
        std::uintptr_t size;
        std::string name;
    };

    struct FileCloser {
        void operator()(int* fd) const noexcept
        {
            ::close(*fd);
            delete fd;
        }
    };
    struct Unmapper {
        std::size_t length;
        void operator()(void* p) const noexcept { ::munmap(p, length); }
    };

    static const ElfSymbols* Load()
    {
        const int raw = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (raw < 0)
            return nullptr;
        std::unique_ptr<int, FileCloser> fd(new int(raw));
        struct stat st {};
        if (::fstat(raw, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(ElfW(Ehdr))))
            return nullptr;
        const auto length = static_cast<std::size_t>(st.st_size);
        void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, raw, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        std::unique_ptr<void, Unmapper> map(mapped, Unmapper {length});
        auto table = std::make_unique<ElfSymbols>();
        if (!table->Read(static_cast<const unsigned char*>(mapped), length))
            return nullptr;
        // Only trust the table when it names this very code at its load address.
        const auto self = table->Find(reinterpret_cast<const void*>(&ElfSymbols::Own));
        if (!self || self->name.find("ElfSymbols") == std::string::npos)
            return nullptr;
        return table.release(); // kept for the rest of the run
    }

    bool Read(const unsigned char* data, std::size_t length)
    {
        const auto inFile = [length](std::uint64_t offset, std::uint64_t size) {
            return offset <= length && size <= length - offset;
        };
        const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(data);
        if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_shentsize != sizeof(ElfW(Shdr))
            || !inFile(header->e_shoff, std::uint64_t {header->e_shnum} * sizeof(ElfW(Shdr))))
            return false;
        // A position-independent program is loaded at a bias; its symbol values are relative.
        const std::uintptr_t bias
            = header->e_type == ET_DYN ? reinterpret_cast<std::uintptr_t>(OwnObjectBase()) : std::uintptr_t {0};
        const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(data + header->e_shoff);
        for (std::size_t i = 0; i < header->e_shnum; ++i) {
            const ElfW(Shdr)& symtab = sections[i];
            if (symtab.sh_type != SHT_SYMTAB || symtab.sh_entsize != sizeof(ElfW(Sym)) || symtab.sh_link >= header->e_shnum
                || !inFile(symtab.sh_offset, symtab.sh_size))
                continue;
            const ElfW(Shdr)& strtab = sections[symtab.sh_link];
            if (!inFile(strtab.sh_offset, strtab.sh_size))
                continue;
            const auto* names = reinterpret_cast<const char*>(data + strtab.sh_offset);
            const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(data + symtab.sh_offset);
            const std::size_t count = symtab.sh_size / sizeof(ElfW(Sym));
            for (std::size_t k = 0; k < count; ++k) {
                const ElfW(Sym)& sym = symbols[k];
                if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF || sym.st_size == 0
                    || sym.st_name >= strtab.sh_size)
                    continue;
                const char* name = names + sym.st_name;
                const std::size_t nameLength = ::strnlen(name, strtab.sh_size - sym.st_name);
                mSymbols.push_back({bias + sym.st_value, sym.st_size, std::string(name, nameLength)});
            }
        }
        std::sort(mSymbols.begin(), mSymbols.end(), [](const Entry& a, const Entry& b) { return a.start < b.start; });
        return !mSymbols.empty();
    }

    std::vector<Entry> mSymbols;
};
#endif

/// The function of the program that holds `pc`; none outside the program or when it is not named.
std::optional<FrameSymbol> FindOwnSymbol(const void* pc)
{
    Dl_info info {};
    if (dladdr(pc, &info) == 0 || info.dli_fbase != OwnObjectBase())
        return std::nullopt;
#if defined(__linux__)
    if (const ElfSymbols* table = ElfSymbols::Own())
        return table->Find(pc);
#endif
#if defined(__GLIBC__)
    void* symbolEntry = nullptr;
    if (dladdr1(pc, &info, &symbolEntry, RTLD_DL_SYMENT) == 0 || info.dli_sname == nullptr)
        return std::nullopt;
    // dladdr names the nearest exported symbol below; a function that is not exported lies past
    // that symbol's end and stays unnamed.
    const auto* symbol = static_cast<const ElfW(Sym)*>(symbolEntry);
    if (symbol != nullptr && symbol->st_size != 0
        && static_cast<const char*>(pc) >= static_cast<const char*>(info.dli_saddr) + symbol->st_size)
        return std::nullopt;
#endif
    if (info.dli_sname == nullptr)
        return std::nullopt;
    return FrameSymbol {info.dli_saddr, info.dli_sname};
}

/// The entry for the function `symbol`; none when it is not listed.
std::optional<std::string> RenderSymbol(const FrameSymbol& symbol, bool& isMain)
{
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        if (auto it = registry.named.find(symbol.start); it != registry.named.end())
            return it->second;
    }
    if (!StartsWith(symbol.name, "_Z")) {
        // A C name, possibly of an out-of-line part ("main.cold").
        std::string name = symbol.name.substr(0, symbol.name.find('.'));
        isMain = name == "main";
        return isMain ? std::string("% main") : name;
    }
    const std::string demangled = Demangle(symbol.name.c_str());
    if (demangled.empty())
        return std::nullopt;
    const auto sig = ParseSignature(demangled);
    if (!sig)
        return std::nullopt;
    return Render(*sig, sig->surelyMember || OwnerIsClass(sig->rawOwner));
}

FrameInfo DescribeFrame(const void* returnAddress)
{
    FrameInfo info;
    // The return address may lie just past a call at the very end of its function.
    const std::optional<FrameSymbol> symbol = FindOwnSymbol(static_cast<const char*>(returnAddress) - 1);
    if (!symbol)
        return info;
    info.isCapture = symbol->start == reinterpret_cast<const void*>(&CaptureMangledStack);
    if (!info.isCapture)
        info.entry = RenderSymbol(*symbol, info.isMain);
    return info;
}

/// DescribeFrame, remembered per return address: a stack of the same calls costs lookups only.
FrameInfo CachedFrame(const void* returnAddress)
{
    Registry& registry = TheRegistry();
    {
        std::lock_guard lock(registry.mutex);
        if (auto it = registry.rendered.find(returnAddress); it != registry.rendered.end())
            return it->second;
    }
    FrameInfo info = DescribeFrame(returnAddress);
    std::lock_guard lock(registry.mutex);
    registry.rendered.emplace(returnAddress, info);
    return info;
}

/// True for "NilObjectException.NilObjectException%..." and the like: a constructor of an exception
/// class (an inheriting constructor is named after the base).
bool IsExceptionConstructor(std::string_view entry)
{
    const std::string_view name = entry.substr(0, entry.find('%'));
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view owner = name.substr(0, dot);
    return EndsWith(name.substr(dot + 1), "Exception") && EndsWith(owner, "Exception");
}

/// The entries of described frames from `first` on: unlisted frames left out, leading exception
/// constructors passed over, nothing after the process entry.
std::vector<std::string> RenderFrames(std::vector<FrameInfo>& infos, std::size_t first)
{
    std::vector<std::string> stack;
    for (std::size_t i = first; i < infos.size(); ++i) {
        FrameInfo& info = infos[i];
        if (!info.entry)
            continue;
        if (stack.empty() && IsExceptionConstructor(*info.entry))
            continue;
        stack.push_back(std::move(*info.entry));
        if (info.isMain)
            break;
    }
    return stack;
}

} // namespace

std::vector<std::string> CaptureMangledStack(int skip)
{
    std::array<void*, kMaxFrames> frames {};
    const int count = backtrace(frames.data(), kMaxFrames);
    std::vector<FrameInfo> infos;
    infos.reserve(static_cast<std::size_t>(std::max(count, 0)));
    // The list starts above this function's own frame; a sanitizer may put its interceptor of
    // backtrace() in front of it.
    int first = 1;
    for (int i = 0; i < count; ++i) {
        infos.push_back(CachedFrame(frames[i]));
        if (i < 4 && infos.back().isCapture)
            first = i + 1;
    }
    return RenderFrames(infos, static_cast<std::size_t>(first + std::max(skip, 0)));
}

std::vector<std::string> MangledStackOf(const void* const* returnAddresses, std::size_t count)
{
    std::vector<FrameInfo> infos;
    infos.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        infos.push_back(CachedFrame(returnAddresses[i]));
    return RenderFrames(infos, 0);
}

std::string MangleSignature(const std::string& demangled, bool ownerIsClass)
{
    const auto sig = ParseSignature(demangled);
    if (!sig)
        return {};
    return Render(*sig, ownerIsClass || sig->surelyMember);
}

std::string ApplicationRunFrame()
{
    // Rendered as a captured frame of it is, so that it matches in every program built on this.
    static const std::string entry = [] {
        const auto sig = ParseSignature("platform::Application::Run()");
        return sig ? Render(*sig, sig->surelyMember || OwnerIsClass(sig->rawOwner)) : std::string();
    }();
    return entry;
}

void NameFrame(const void* function, std::string entry)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.named[function] = std::move(entry);
    registry.rendered.clear();
}

} // namespace platform
