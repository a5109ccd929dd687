/*
 * Opens a page module's shared library and turns its named exports into typed function pointers,
 * all or nothing. Load works on a local handle and table and stores them in the object only when
 * no name is missing, so a failed load leaves the object empty. Unload also serves the destructor
 * and the start of Load.
 */
#include "host/app/page_module.h"

#include <dlfcn.h>
#include <vector>

namespace {

template <class Fn>
void Resolve(void* handle, const char* name, Fn& fn, std::vector<std::string>& missing) {
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        // Missing names are gathered instead of ending the load at the first, so one message can
        // list them all.
        missing.push_back(name);
        return;
    }
    fn = reinterpret_cast<Fn>(symbol);
}

} // namespace

PageModule::~PageModule() {
    Unload();
}

bool PageModule::Load(const std::string& path, std::string& error) {
    // The old module goes first: pointers copied from Api() earlier are dead after this, even if
    // the new load fails.
    Unload();
    // RTLD_LOCAL: the module's symbols must not serve anyone else.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = "cannot load the page module " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    PageApi api;
    std::vector<std::string> missing;
    Resolve(handle, "DesignSpecificOptions", api.designSpecificOptions, missing);
    Resolve(handle, "IsModified", api.isModified, missing);
    Resolve(handle, "WriteToCPM", api.writeToCPM, missing);
    Resolve(handle, "DeletePageObject", api.deletePageObject, missing);
    Resolve(handle, "ValidateDirectiveAndUpdateCPM", api.validateDirectiveAndUpdateCPM, missing);
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing)
            names += (names.empty() ? "" : ", ") + name;
        error = "the page module " + path + " does not export " + names;
        dlclose(handle);
        return false;
    }
    handle_ = handle;
    api_ = api;
    return true;
}

bool PageModule::Unload(std::string* error) {
    if (!handle_)
        return true;
    const bool closed = dlclose(handle_) == 0;
    if (!closed && error) {
        const char* why = dlerror();
        *error = why ? why : "unknown error";
    }
    handle_ = nullptr;
    // Drops pointers into code that may now be unmapped.
    api_ = PageApi{};
    return closed;
}
