// The request pieces the services take apart: query values, form bodies and
// scrambled values. None may crash or read out of bounds on any input.
#include "DemoAccount.h"
#include "DemoText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    DemoDecodeQueryValue(input);
    DemoQueryValue("/s.php?" + input, "w");
    for (const auto& [name, value] : DemoRawFormFields(input)) {
        if (const auto decoded = DemoDecodeScrambledValue(value)) DemoHtmlEscape(*decoded);
    }
    return 0;
}
