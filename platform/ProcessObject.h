#pragma once
// Storage for one of the process-wide objects (theApp, Serial, Flash, XmlFile). The object is built
// explicitly, in the order the tool needs, and can be torn down and built again from a clean state so
// every test starts from nothing.
#include <cstddef>
#include <new>
#include <utility>

namespace platform {

template <class T>
class ProcessObject {
public:
    ProcessObject() = default;
    ProcessObject(const ProcessObject&) = delete;
    ProcessObject& operator=(const ProcessObject&) = delete;
    ~ProcessObject() { Destroy(); }

    T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    bool Alive() const { return alive_; }

    template <class... A>
    T& Construct(A&&... args) {
        Destroy();
        new (storage_) T(std::forward<A>(args)...);
        alive_ = true;
        return Get();
    }
    void Destroy() {
        if (alive_) {
            alive_ = false;
            Get().~T();
        }
    }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
    bool alive_ = false;
};

}  // namespace platform
