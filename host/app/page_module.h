#pragma once

#include "plugin/ppt_module.h"

#include <string>

// The five exports of a loaded page module.
struct PageApi {
    DesignSpecificOptionsFn designSpecificOptions = nullptr;
    IsModifiedFn isModified = nullptr;
    WriteToCPMFn writeToCPM = nullptr;
    DeletePageObjectFn deletePageObject = nullptr;
    ValidateDirectiveAndUpdateCPMFn validateDirectiveAndUpdateCPM = nullptr;
};

// A page module loaded with dlopen; unloaded by Unload or the destructor. The one place that
// resolves the exports: the host and the tests that load the module as a host does use it.
class PageModule {
public:
    PageModule() = default;
    ~PageModule();
    PageModule(const PageModule&) = delete;
    PageModule& operator=(const PageModule&) = delete;

    // Loads the module at `path` and resolves the five exports. false with `error` saying why
    // the module cannot be loaded or which exports it lacks; nothing stays loaded then.
    bool Load(const std::string& path, std::string& error);
    // Unloads the module, if one is loaded; false with `error` when dlclose refused (the handle
    // is given up either way).
    bool Unload(std::string* error = nullptr);
    bool Loaded() const { return handle_ != nullptr; }
    const PageApi& Api() const { return api_; }

private:
    void* handle_ = nullptr;
    PageApi api_;
};
