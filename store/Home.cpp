#include "Home.h"

#include <stdexcept>

namespace vendrel::store {

std::filesystem::path programFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path();
    return exe.parent_path();
}

std::filesystem::path takeHomeOption(std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--home") {
            if (i + 1 >= args.size())
                throw std::invalid_argument("--home needs a folder");
            std::filesystem::path home = std::filesystem::absolute(args[i + 1]);
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return home;
        }
        if (args[i].rfind("--home=", 0) == 0) {
            std::filesystem::path home = std::filesystem::absolute(args[i].substr(7));
            args.erase(args.begin() + static_cast<long>(i));
            return home;
        }
    }
    return programFolder();
}

} // namespace vendrel::store
