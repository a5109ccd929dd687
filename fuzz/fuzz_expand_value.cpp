// ExpandValue on any byte text, checked against a reference expansion written from the
// reference grammar: same success, same text or message. Texts without "$" come back as they
// are, and a second call gives the same answer (no state is left behind).
#include "platform/zelcommon/zel_common.h"
#include "store/expand.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<std::string> Variable(const std::string& name) {
    if (name == "ZEL_INST_DIR") {
        char* root = zelGetInstallRoot();
        if (root == nullptr)
            return std::nullopt;
        std::string copy(root);
        std::free(root);
        return copy;
    }
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

ExpandResult Fail(std::string message) {
    return {false, std::move(message)};
}

// The expansion as the reference grammar gives it, for comparison.
ExpandResult Reference(std::string_view in) {
    std::string out;
    auto append = [&out](const std::string& value) {
        out += value;
        if (!out.empty() && (out.back() == '/' || out.back() == '\\'))
            out.pop_back();
    };
    std::size_t i = 0;
    while (i < in.size()) {
        const std::size_t dollar = in.find('$', i);
        out.append(
            in.substr(i, dollar == std::string_view::npos ? std::string_view::npos : dollar - i));
        if (dollar == std::string_view::npos)
            break;
        if (dollar + 1 == in.size())
            return Fail("Invalid character ");
        const char form = in[dollar + 1];
        std::size_t end = dollar + 2;
        if (form == '{' || form == '(') {
            while (end < in.size() && IsNameChar(in[end]))
                ++end;
            const char close = form == '{' ? '}' : ')';
            if (end == in.size())
                return Fail(form == '{' ? "Closing '}' not found." : "");
            if (in[end] != close)
                return Fail(std::string("Invalid character ") + in[end] +
                            " found in environment variable name");
            const std::string name(in.substr(dollar + 2, end - dollar - 2));
            const auto value = name.empty() ? std::nullopt : Variable(name);
            if (!value)
                return Fail("Environment Variable " + name +
                            (form == '{' ? " not set" : " not set."));
            append(*value);
            i = end + 1;
        } else if (IsNameChar(form)) {
            while (end < in.size() && IsNameChar(in[end]))
                ++end;
            const std::string name(in.substr(dollar + 1, end - dollar - 1));
            const auto value = Variable(name);
            if (!value)
                return Fail("Environment variable " + name + " not set.");
            append(*value);
            // The byte that ends the name is copied as it is, a "$" too.
            if (end < in.size())
                out += in[end++];
            i = end;
        } else {
            return Fail(std::string("Invalid character ") + form + " found after '${'");
        }
    }
    return {true, out};
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Short names, so the fuzzer meets set variables: plain values, a trailing separator of
    // each kind, the empty value and a value that itself holds a reference (never re-expanded).
    setenv("A", "1", 1);
    setenv("B", "2", 1);
    setenv("H", "/h/", 1);
    setenv("D", "C:\\d\\", 1);
    setenv("E", "", 1);
    setenv("R", "$A${B}", 1);
    unsetenv("U");
    zelSetInstallRoot("/opt/zel/");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const ExpandResult got = ExpandValue(value);
    const ExpandResult want = Reference(value);
    Check(got.success == want.success, "success as the reference expansion");
    Check(got.text == want.text, "text or message as the reference expansion");
    if (value.find('$') == std::string::npos)
        Check(got.success && got.text == value, "a text without references is its own expansion");
    const ExpandResult again = ExpandValue(value);
    Check(again.success == got.success && again.text == got.text, "a second call answers alike");
    return 0;
}
