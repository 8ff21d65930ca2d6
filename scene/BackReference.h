#pragma once
// The back references of the scene records: a zone, exit hotspot, character
// or condition names its scene, an action its zone, a dialogue line its
// action. In an archive such a field may only name the record whose fields
// are being read around it. Any other record of that class is refused (the
// field reads nil); one that was read whole for the field is taken apart at
// once, since only its own records would hold it and they would keep each
// other alive. One still being read further out is left to its owner.

#include <algorithm>
#include <vector>

#include "platform/Object.h"

template <class T>
class BackReferences {
public:
    // Marks `record` as being read for as long as it lives (in initWithCoder).
    class Reading {
    public:
        explicit Reading(T* record) { stack().push_back(record); }
        ~Reading() { stack().pop_back(); }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
    };

    static Ref<T> accept(Ref<T> record) {
        std::vector<T*>& s = stack();
        if (!record || (!s.empty() && s.back() == record.get())) return record;
        if (std::find(s.begin(), s.end(), record.get()) == s.end()) record->unload();
        return nullptr;
    }

private:
    // Innermost last; a thread that reads an archive keeps its own.
    static std::vector<T*>& stack() {
        thread_local std::vector<T*> s;
        return s;
    }
};
