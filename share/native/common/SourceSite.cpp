/*
 * Turns GCC's __PRETTY_FUNCTION__ text into the short qualified name that messages show, and gives
 * a site's file base name. deriveName cuts a trailing "[with ...]" clause, finds the parameter
 * list and then the start of the name, using scans that track template depth and skip operator
 * symbols. It substitutes template parameters and then rewrites the anonymous-namespace and
 * operator() spellings. qualifiedFunctionName interns each result in a mutex-guarded set, so the
 * returned pointer lasts for the process.
 */
#include "SourceSite.h"

#include <mutex>
#include <set>
#include <string>

#include "tstrings.h"

namespace {

bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True for the '<' and '>' of an operator's own name ("operator<", "operator<<", "operator->").
bool isOperatorSymbol(const std::string& s, std::string::size_type i) {
    // Walks back over the operator's run of symbols. In "X::operator<<(int)", the '<' at 12 steps
    // back to 11 and stops at the 'r' at 10, and "operator" then ends exactly there.
    while (i > 0 && std::string("<>-=").find(s[i - 1]) != std::string::npos) {
        --i;
    }
    return i >= 8 && s.compare(i - 8, 8, "operator") == 0;
}

// Position of the '(' that opens the parameter list of the function name: the first '(' at
// template depth 0 that is not the "()" of "operator()".
std::string::size_type parameterListStart(const std::string& s) {
    int depth = 0;
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Skipping these keeps operator symbols from changing the template depth.
        if ((c == '<' || c == '>') && isOperatorSymbol(s, i)) {
            continue;
        }
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            if (depth > 0) {
                --depth;
            }
        } else if (c == '(' && depth == 0) {
            // In "operator()(int)", the "()" of the name is stepped over and the next '(' is
            // returned.
            if (i >= 8 && s.compare(i - 8, 8, "operator") == 0 && i + 1 < s.size() && s[i + 1] == ')') {
                ++i;
                continue;
            }
            return i;
        }
    }
    return std::string::npos;
}

// Start of the qualified name: after the last blank at template depth 0 before the parameter
// list (the blank that ends the return type), if there is one.
std::string::size_type nameStart(const std::string& s, std::string::size_type end) {
    int depth = 0;
    for (std::string::size_type i = end; i-- > 0;) {
        const char c = s[i];
        if ((c == '<' || c == '>') && isOperatorSymbol(s, i)) {
            continue;
        }
        if (c == '>') {
            ++depth;
        } else if (c == '<') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            // A blank inside the name itself ("operator new") keeps its word.
            if (i >= 8 && s.compare(i - 8, 8, "operator") == 0) {
                continue;
            }
            return i + 1;
        }
    }
    // No blank means no return type, as for a constructor: "Foo::Foo(int)" gives "Foo::Foo".
    return 0;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement is never matched again.
    for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
}

// "[with T = msi::uninstall; U = int]" -> pairs; only whole identifiers inside the name's
// template brackets are replaced.
void substituteTemplateParameters(std::string& name, const std::string& with) {
    std::string::size_type pos = 0;
    while (pos < with.size()) {
        const auto eq = with.find(" = ", pos);
        if (eq == std::string::npos) {
            break;
        }
        auto end = with.find("; ", eq);
        const std::string param = with.substr(pos, eq - pos);
        std::string value = with.substr(eq + 3, end == std::string::npos ? std::string::npos : end - eq - 3);
        // A qualified or capitalised argument gets "class ": "msi::uninstall" becomes "class
        // msi::uninstall", while "int" stays bare.
        if (value.find("::") != std::string::npos || (!value.empty() && value[0] >= 'A' && value[0] <= 'Z')) {
            value = "class " + value;
        }
        std::string out;
        int depth = 0;
        for (std::string::size_type i = 0; i < name.size();) {
            const char c = name[i];
            if (c == '<') {
                ++depth;
            } else if (c == '>') {
                --depth;
            }
            // Only whole identifiers inside template brackets are replaced: with T = int, "f<T>"
            // becomes "f<int>", but neither "Tx" nor a T outside the brackets changes.
            if (depth > 0 && name.compare(i, param.size(), param) == 0
                && (i == 0 || !isIdentifierChar(name[i - 1]))
                && (i + param.size() == name.size() || !isIdentifierChar(name[i + param.size()]))) {
                out += value;
                i += param.size();
                continue;
            }
            out += c;
            ++i;
        }
        name = out;
        if (end == std::string::npos) {
            break;
        }
        // Pairs are separated by "; ".
        pos = end + 2;
    }
}

std::string deriveName(const std::string& pretty) {
    std::string with;
    std::string s = pretty;
    const auto withPos = s.rfind(" [with ");
    if (withPos != std::string::npos && !s.empty() && s.back() == ']') {
        // For "void f() [with T = int]", with becomes "T = int", between "[with " and the closing
        // ']'.
        with = s.substr(withPos + 7, s.size() - withPos - 8);
        s.erase(withPos);
    }
    const auto paren = parameterListStart(s);
    // Without a parameter list, the whole text up to the end is searched for the name.
    const auto end = paren == std::string::npos ? s.size() : paren;
    std::string name = s.substr(nameStart(s, end), end - nameStart(s, end));
    if (!with.empty()) {
        substituteTemplateParameters(name, with);
    }
    replaceAll(name, "{anonymous}", "`anonymous-namespace'");
    replaceAll(name, "operator()", "operator ()");
    return name;
}

} // namespace

const char* qualifiedFunctionName(const char* prettyFunction) {
    static std::mutex lock;
    static std::set<std::string> names;
    // A null pointer gives an empty name.
    const std::string name = deriveName(prettyFunction ? prettyFunction : "");
    std::lock_guard<std::mutex> guard(lock);
    // The set keeps one copy of each name, and its nodes never move, so the c_str pointer stays
    // valid for as long as the static set lives. A duplicate returns the stored copy.
    return names.insert(name).first->c_str();
}

std::wstring SourceSite::fileName() const {
    const std::string path = file ? file : "";
    // Both separators are accepted, since the build may record either.
    const auto sep = path.find_last_of("\\/");
    return tstrings::fromUtf8(sep == std::string::npos ? path : path.substr(sep + 1));
}
