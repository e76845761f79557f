/* One stub for every method a stand-in object does not implement. */
#pragma once
#include <windows.h>

#if !defined(_WIN64)
#error "the page stand-in fills unused method slots with one stub: x86_64 only"
#endif

typedef HRESULT(STDMETHODCALLTYPE* SlotMethod)(void* self);

static HRESULT STDMETHODCALLTYPE SlotNotImplemented(void* self) {
  (void)self;
  return E_NOTIMPL;
}

/* Points every slot of a method table at the stub; the caller then sets its own. */
static void FillSlots(void* table, size_t size) {
  SlotMethod* slots = (SlotMethod*)table;
  for (size_t i = 0; i < size / sizeof(SlotMethod); ++i) slots[i] = SlotNotImplemented;
}
