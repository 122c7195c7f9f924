/* A library with the exports of the 7-Zip library but another interface layout
   (module property 0 answers 1), for the reader's layout check. */
#include <stdint.h>
#include <wchar.h>

typedef struct {
    uint16_t vt, r1, r2, r3;
    uint32_t value, high;
} Variant;

int32_t GetModuleProp(uint32_t id, Variant* value) {
    value->vt = 19;
    value->value = id == 0 ? 1 : 0;
    return 0;
}
int32_t CreateObject(const void* classId, const void* iid, void** object) { (void)classId; (void)iid; *object = 0; return -1; }
int32_t GetNumberOfFormats(uint32_t* count) { *count = 0; return 0; }
int32_t GetHandlerProperty2(uint32_t index, uint32_t id, Variant* value) { (void)index; (void)id; value->vt = 0; return 0; }
wchar_t* SysAllocString(const wchar_t* text) { (void)text; return 0; }
int32_t VariantClear(Variant* value) { value->vt = 0; return 0; }
