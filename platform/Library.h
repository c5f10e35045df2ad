#pragma once
// An optional shared library loaded at run time (dlopen/dlsym). Released when the object goes.
#include <string>

namespace platform {

class Library {
  public:
    Library() = default;
    ~Library() { Unload(); }
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the library at path (a previous one is released first). Returns 1 on success, 0 otherwise
    // (Error() says why).
    int Load(const std::string& path);
    void Unload();
    bool Loaded() const { return handle_ != nullptr; }
    // Address of the exported symbol, or nullptr when it is missing or nothing is loaded.
    void* Symbol(const std::string& name) const;
    template <class F>
    F Function(const std::string& name) const {
        return reinterpret_cast<F>(Symbol(name));
    }
    const std::string& Error() const { return error_; }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace platform
