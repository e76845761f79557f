// The control and the registrar as COM objects, created through the DLL's own class
// factory (no registration): interface map, aggregation, scripting safety, dispatch,
// connection points, persistence and the registrar's listing and dispatch errors.
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include "GameWebPlugin_h.h"
#include "activex/wintests/test_support.h"

namespace {

using axtest::LoadedPlugin;

class ComObjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    folder_ = new std::string(axtest::MakeInstallFolder("com-install", ""));
    plugin_ = new LoadedPlugin(*folder_);
  }
  static void TearDownTestSuite() {
    delete plugin_;
    delete folder_;
    CoUninitialize();
  }
  void SetUp() override { ASSERT_NE(plugin_->module(), nullptr) << "DLL not loadable from " << *folder_; }

  template <class T>
  T* NewControl(REFIID iid) {
    T* object = nullptr;
    EXPECT_EQ(plugin_->Create(CLSID_GameWebCtrl, nullptr, iid, reinterpret_cast<void**>(&object)), S_OK);
    return object;
  }

  static std::string* folder_;
  static LoadedPlugin* plugin_;
};

std::string* ComObjectTest::folder_ = nullptr;
LoadedPlugin* ComObjectTest::plugin_ = nullptr;

TEST_F(ComObjectTest, ClassObjectsAndUnloading) {
  using CanUnload = HRESULT(STDAPICALLTYPE*)();
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto canUnload = plugin_->Export<CanUnload>("DllCanUnloadNow");
  auto getClassObject = plugin_->Export<GetClassObject>("DllGetClassObject");
  ASSERT_TRUE(canUnload && getClassObject);

  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);

  EXPECT_EQ(canUnload(), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_KqCompReg, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  IUnknown* registrar = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&registrar)), S_OK);
  factory->LockServer(TRUE);
  factory->Release();
  registrar->Release();
  EXPECT_EQ(canUnload(), S_FALSE);  // still locked
  ASSERT_EQ(getClassObject(CLSID_KqCompReg, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(ComObjectTest, ControlAnswersEveryInterfaceOfItsMap) {
  IUnknown* control = NewControl<IUnknown>(IID_IUnknown);
  ASSERT_NE(control, nullptr);
  const IID* answered[] = {
      &IID_IGameWebCtrl, &IID_IDispatch, &IID_IObjectSafety, &IID_IPersistStreamInit, &IID_IPersist,
      &IID_IOleControl, &IID_IOleObject, &IID_IOleInPlaceActiveObject, &IID_IOleWindow,
      &IID_IViewObjectEx, &IID_IViewObject2, &IID_IViewObject, &IID_IOleInPlaceObjectWindowless,
      &IID_IOleInPlaceObject, &IID_IObjectWithSite, &IID_IPersistStorage, &IID_ISpecifyPropertyPages,
      &IID_IQuickActivate, &IID_IDataObject, &IID_IConnectionPointContainer, &IID_ISupportErrorInfo,
      &IID_IProvideClassInfo2, &IID_IProvideClassInfo};
  for (const IID* iid : answered) {
    IUnknown* typed = nullptr;
    ASSERT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&typed)), S_OK);
    IUnknown* identity = nullptr;
    typed->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, control) << "COM identity broken";
    identity->Release();
    typed->Release();
  }
  const IID* notAnswered[] = {&IID_IPersistPropertyBag, &IID_IComponentRegistrar, &IID_IClassFactory};
  for (const IID* iid : notAnswered) {
    void* typed = reinterpret_cast<void*>(1);
    EXPECT_EQ(control->QueryInterface(*iid, &typed), E_NOINTERFACE);
    EXPECT_EQ(typed, nullptr);
  }
  EXPECT_EQ(control->Release(), 0u);
}

// An outer object that counts the references its inner object passes on.
class Outer final : public IUnknown {
 public:
  IUnknown* inner = nullptr;
  LONG refs = 1;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
};

TEST_F(ComObjectTest, Aggregation) {
  Outer outer;
  void* out = nullptr;
  EXPECT_EQ(plugin_->Create(CLSID_GameWebCtrl, &outer, IID_IDispatch, &out), CLASS_E_NOAGGREGATION);
  ASSERT_EQ(plugin_->Create(CLSID_GameWebCtrl, &outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);

  IGameWebCtrl* control = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IGameWebCtrl, reinterpret_cast<void**>(&control)), S_OK);
  EXPECT_EQ(outer.refs, 2) << "the inner object's interfaces must count on the outer object";
  IUnknown* identity = nullptr;
  control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  EXPECT_EQ(identity, &outer) << "IUnknown of an aggregated object is the outer one";
  identity->Release();
  control->Release();
  EXPECT_EQ(outer.refs, 1);
  EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST_F(ComObjectTest, ObjectSafetyOptions) {
  IObjectSafety* safety = NewControl<IObjectSafety>(IID_IObjectSafety);
  ASSERT_NE(safety, nullptr);
  DWORD supported = 9, enabled = 9;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(enabled, 0u);

  struct Step {
    const IID* iid;
    DWORD mask, enable;
    HRESULT result;
    DWORD enabledAfter;
  };
  const Step steps[] = {
      {&IID_IDispatch, 3, 3, S_OK, 3},
      {&IID_IDispatch, 4, 4, E_FAIL, 3},
      {&IID_IDispatch, 7, 0, E_FAIL, 3},
      {&IID_IDispatch, 1, 0, S_OK, 2},       // only the masked bit changes
      {&IID_IPersistStreamInit, 1, 3, S_OK, 3},  // one set of options for all interfaces
      {&IID_IPersistPropertyBag, 3, 0, E_NOINTERFACE, 3},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*step.iid, step.mask, step.enable), step.result)
        << "mask " << step.mask;
    safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled);
    EXPECT_EQ(enabled, step.enabledAfter) << "mask " << step.mask;
  }

  supported = enabled = 9;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IPersistPropertyBag, &supported, &enabled), E_NOINTERFACE);
  EXPECT_EQ(supported, 0u);
  EXPECT_EQ(enabled, 0u);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), E_POINTER);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, nullptr), E_POINTER);
  safety->Release();
}

TEST_F(ComObjectTest, DispatchFromTheTypeLibrary) {
  IDispatch* control = NewControl<IDispatch>(IID_IDispatch);
  ASSERT_NE(control, nullptr);
  struct Name {
    const wchar_t* name;
    HRESULT result;
    DISPID id;
  };
  const Name names[] = {{L"GameStart", S_OK, 1}, {L"ResetSize", S_OK, 2}, {L"gamestart", S_OK, 1},
                        {L"Play", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}};
  for (const Name& n : names) {
    LPOLESTR name = const_cast<LPOLESTR>(n.name);
    DISPID id = 0;
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, &name, 1, 0x409, &id), n.result);
    EXPECT_EQ(id, n.id);
  }

  // Without a site there is no page origin: the site lock refuses the call.
  VARIANT args[2];
  V_VT(&args[0]) = VT_I4;
  V_I4(&args[0]) = 600;
  V_VT(&args[1]) = VT_I4;
  V_I4(&args[1]) = 800;
  DISPPARAMS params = {args, nullptr, 2, 0};
  EXCEPINFO exception = {};
  EXPECT_EQ(control->Invoke(2, IID_NULL, 0x409, DISPATCH_METHOD, &params, nullptr, &exception, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_ACCESSDENIED);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(control->Invoke(2, IID_NULL, 0x409, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(control->Invoke(3, IID_NULL, 0x409, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

  ISupportErrorInfo* errorInfo = nullptr;
  ASSERT_EQ(control->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errorInfo)), S_OK);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IGameWebCtrl), S_OK);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  errorInfo->Release();

  IProvideClassInfo2* classInfo = nullptr;
  ASSERT_EQ(control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&classInfo)), S_OK);
  GUID events = GUID_NULL;
  EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_TRUE(IsEqualGUID(events, DIID__IGameWebCtrlEvents));
  ITypeInfo* info = nullptr;
  ASSERT_EQ(classInfo->GetClassInfo(&info), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_TRUE(IsEqualGUID(attributes->guid, CLSID_GameWebCtrl));
  EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
  info->ReleaseTypeAttr(attributes);
  info->Release();
  classInfo->Release();
  control->Release();
}

// A sink that answers only IUnknown and IPropertyNotifySink.
class NotifySink final : public IPropertyNotifySink {
 public:
  LONG refs = 1;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyNotifySink)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
  STDMETHODIMP OnChanged(DISPID) override { return S_OK; }
  STDMETHODIMP OnRequestEdit(DISPID) override { return S_OK; }
};

TEST_F(ComObjectTest, ConnectionPoints) {
  IConnectionPointContainer* container = NewControl<IConnectionPointContainer>(IID_IConnectionPointContainer);
  ASSERT_NE(container, nullptr);
  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* point[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(points->Next(3, point, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  IID first = GUID_NULL, second = GUID_NULL;
  point[0]->GetConnectionInterface(&first);
  point[1]->GetConnectionInterface(&second);
  EXPECT_TRUE(IsEqualIID(first, IID_IPropertyNotifySink));
  EXPECT_TRUE(IsEqualIID(second, DIID__IGameWebCtrlEvents));
  point[0]->Release();
  point[1]->Release();
  points->Release();

  IConnectionPoint* notify = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &notify), S_OK);
  IConnectionPoint* none = nullptr;
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);

  NotifySink sink;
  DWORD cookie = 0;
  ASSERT_EQ(notify->Advise(&sink, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_GT(sink.refs, 1);
  IEnumConnections* connections = nullptr;
  ASSERT_EQ(notify->EnumConnections(&connections), S_OK);
  CONNECTDATA data = {};
  EXPECT_EQ(connections->Next(1, &data, nullptr), S_OK);
  EXPECT_EQ(data.dwCookie, cookie);
  data.pUnk->Release();
  connections->Release();
  EXPECT_EQ(notify->Unadvise(cookie + 7), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(notify->Unadvise(cookie), S_OK);
  EXPECT_EQ(sink.refs, 1);

  IConnectionPoint* events = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(DIID__IGameWebCtrlEvents, &events), S_OK);
  EXPECT_EQ(events->Advise(&sink, &cookie), CONNECT_E_CANNOTCONNECT);
  events->Release();
  notify->Release();
  EXPECT_EQ(container->Release(), 0u);
}

TEST_F(ComObjectTest, ExtentPersistsThroughStreams) {
  IOleObject* control = NewControl<IOleObject>(IID_IOleObject);
  ASSERT_NE(control, nullptr);
  IPersistStreamInit* persist = nullptr;
  control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  SIZEL size = {1234, 5678};
  EXPECT_EQ(control->SetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  EXPECT_EQ(control->SetExtent(DVASPECT_ICON, &size), DV_E_DVASPECT);

  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ULARGE_INTEGER max = {};
  persist->GetSizeMax(&max);
  STATSTG stat = {};
  stream->Stat(&stat, STATFLAG_NONAME);
  EXPECT_EQ(stat.cbSize.QuadPart, max.QuadPart);

  IPersistStreamInit* copy = NewControl<IPersistStreamInit>(IID_IPersistStreamInit);
  LARGE_INTEGER start = {};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(copy->Load(stream), S_OK);
  IOleObject* copyObject = nullptr;
  copy->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&copyObject));
  SIZEL loaded = {};
  EXPECT_EQ(copyObject->GetExtent(DVASPECT_CONTENT, &loaded), S_OK);
  EXPECT_EQ(loaded.cx, 1234);
  EXPECT_EQ(loaded.cy, 5678);

  // A stream that holds something else is refused and leaves the extent alone.
  IStream* garbage = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &garbage);
  garbage->Write("not a property stream", 21, nullptr);
  garbage->Seek(start, STREAM_SEEK_SET, nullptr);
  EXPECT_TRUE(FAILED(copy->Load(garbage)));
  garbage->Release();

  DWORD misc = 0;
  EXPECT_EQ(control->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 131473u);

  copyObject->Release();
  copy->Release();
  stream->Release();
  persist->Release();
  control->Release();
}

// The DLL carries another file name: GameStart fails with E_FAIL and starts nothing.
TEST_F(ComObjectTest, GameStartFailsUnderAnotherFileName) {
  std::string renamed = *folder_ + "\\Renamed.dll";
  ASSERT_TRUE(CopyFileA((*folder_ + "\\MSZarnGameWebPlugin_X64.dll").c_str(), renamed.c_str(), FALSE));
  common::ScopedModule other(LoadLibraryA(renamed.c_str()));
  ASSERT_TRUE(other.Valid());
  {
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(other.Get(), "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_GameWebCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IGameWebCtrl* control = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IGameWebCtrl, reinterpret_cast<void**>(&control)), S_OK);
    factory->Release();
    BSTR command = SysAllocString(L"u123 7 pid=qzone,game=kvrq");
    EXPECT_EQ(control->GameStart(command), E_FAIL);
    SysFreeString(command);
    control->Release();
  }
  other.Close();
  EXPECT_TRUE(testbed::FindProcesses("Pulldock.exe", true).empty());
}

TEST_F(ComObjectTest, RegistrarListsNothingAndFollowsTheTypeLibrary) {
  IComponentRegistrar* registrar = nullptr;
  ASSERT_EQ(plugin_->Create(CLSID_KqCompReg, nullptr, IID_IComponentRegistrar,
                            reinterpret_cast<void**>(&registrar)),
            S_OK);
  void* other = nullptr;
  EXPECT_EQ(registrar->QueryInterface(IID_IObjectSafety, &other), E_NOINTERFACE);
  IProvideClassInfo* classInfo = nullptr;
  EXPECT_EQ(registrar->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&classInfo)), S_OK);
  classInfo->Release();

  SAFEARRAY* clsids = nullptr;
  SAFEARRAY* descriptions = nullptr;
  ASSERT_EQ(registrar->GetComponents(&clsids, &descriptions), S_OK);
  for (SAFEARRAY* array : {clsids, descriptions}) {
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    VARTYPE type = VT_EMPTY;
    SafeArrayGetVartype(array, &type);
    EXPECT_EQ(type, VT_BSTR);
    LONG lower = -1, upper = 0;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, -1);  // no element
    SafeArrayDestroy(array);
  }
  EXPECT_EQ(registrar->GetComponents(nullptr, &descriptions), E_POINTER);
  EXPECT_EQ(registrar->GetComponents(&clsids, nullptr), E_POINTER);

  BSTR path = SysAllocString(L"C:\\anything.dll");
  EXPECT_EQ(registrar->Attach(path), S_OK);
  SysFreeString(path);

  struct Call {
    DISPID id;
    VARTYPE argType;  // VT_EMPTY: no argument
    HRESULT result;
  };
  const Call calls[] = {
      {1, VT_BSTR, S_OK},                   // Attach
      {1, VT_EMPTY, DISP_E_BADPARAMCOUNT},  // Attach without its argument
      {1, VT_UNKNOWN, DISP_E_TYPEMISMATCH}, // not convertible to a string
      {7, VT_EMPTY, DISP_E_MEMBERNOTFOUND},
      {0, VT_EMPTY, DISP_E_MEMBERNOTFOUND},
  };
  for (const Call& call : calls) {
    VARIANT arg;
    VariantInit(&arg);
    Outer unknownArg;
    if (call.argType == VT_BSTR) {
      V_VT(&arg) = VT_BSTR;
      V_BSTR(&arg) = SysAllocString(L"x");
    } else if (call.argType == VT_UNKNOWN) {
      V_VT(&arg) = VT_UNKNOWN;
      V_UNKNOWN(&arg) = &unknownArg;
    }
    DISPPARAMS params = {&arg, nullptr, call.argType == VT_EMPTY ? 0u : 1u, 0};
    UINT argError = 0;
    EXPECT_EQ(registrar->Invoke(call.id, IID_NULL, 0x409, DISPATCH_METHOD, &params, nullptr, nullptr,
                                &argError),
              call.result)
        << "DISPID " << call.id << " type " << call.argType;
    if (call.argType == VT_BSTR) VariantClear(&arg);
  }
  registrar->Release();
}

}  // namespace
