// The browser plugin interface (Netscape plugin API with the npruntime scripting
// extension), declared from its published description: the structures, function
// tables, variants and identifiers that a browser and a plugin exchange.
//
// Windows layout: the exported entry points are WINAPI (stdcall on i686); the
// functions in the two tables use the C calling convention. The table sizes that
// browsers and plugins check are the sizes of these structures: 80 and 224 bytes
// for the i686 plugin (asserted below), 160 and 448 bytes for the x86_64 one.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
// With stdcall the called function removes its arguments from the stack, so a mismatch between the
// two sides corrupts the stack on i686. On x86_64 the keyword has no effect.
#define NP_EXPORT_CALL __stdcall
#else
#define NP_EXPORT_CALL
#endif

// Global and C-linked on purpose: these mirror the browser's own C declarations.
extern "C" {

// One byte wide, and a different type from the C++ bool that the npruntime functions return; the
// two must not be swapped in a signature.
typedef unsigned char NPBool;
// NPError and NPReason are the same type to the compiler, so mixing them up gives no warning: 1 is
// a generic error in one and a network error in the other.
typedef int16_t NPError;
typedef int16_t NPReason;
typedef char* NPMIMEType;
typedef char NPUTF8;
// An opaque handle made by the browser. The same name gives the same identifier, so identifiers
// are compared as pointers and never freed by the plugin.
typedef void* NPIdentifier;
typedef void* NPRegion;
typedef void* NPMenu;

// Version of the function tables that this plugin was written for.
enum : uint16_t {
  // The two numbers are packed into one uint16_t in the tables, major in the high byte; 0 and 27
  // give 27.
  NP_VERSION_MAJOR = 0,
  NP_VERSION_MINOR = 27,
};

// Zero is the only success value, so a result has to be compared with it and not read as a
// true/false answer.
constexpr NPError NPERR_NO_ERROR = 0;
constexpr NPError NPERR_GENERIC_ERROR = 1;
constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
constexpr NPError NPERR_MODULE_LOAD_FAILED_ERROR = 4;
constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
constexpr NPError NPERR_INVALID_PLUGIN_ERROR = 6;
constexpr NPError NPERR_INVALID_PLUGIN_DIR_ERROR = 7;
constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;
constexpr NPError NPERR_INVALID_PARAM = 9;
constexpr NPError NPERR_INVALID_URL = 10;
constexpr NPError NPERR_FILE_NOT_FOUND = 11;
constexpr NPError NPERR_NO_DATA = 12;
constexpr NPError NPERR_STREAM_NOT_SEEKABLE = 13;

// Tells why a stream or URL request ended; only NPRES_DONE means that it completed.
constexpr NPReason NPRES_DONE = 0;
constexpr NPReason NPRES_NETWORK_ERR = 1;
constexpr NPReason NPRES_USER_BREAK = 2;

// Instance modes given to NPP_New.
enum : uint16_t {
  NP_EMBED = 1,
  NP_FULL = 2,
};

// Stream types.
enum : uint16_t {
  NP_NORMAL = 1,
  NP_SEEK = 2,
  // The data is delivered through write and the file name is given through asfile as well; with
  // NP_ASFILEONLY only the file is given.
  NP_ASFILE = 3,
  NP_ASFILEONLY = 4,
};

// Values the browser asks of the plugin (NPP_GetValue).
typedef enum {
  // These numbers cross the binary boundary, so the gaps, such as the one between 7 and 10, must
  // stay and no value may be renumbered.
  NPPVpluginNameString = 1,
  NPPVpluginDescriptionString = 2,
  NPPVpluginWindowBool = 3,
  NPPVpluginTransparentBool = 4,
  NPPVjavaClass = 5,
  NPPVpluginWindowSize = 6,
  NPPVpluginTimerInterval = 7,
  NPPVpluginScriptableInstance = 10,
  NPPVpluginScriptableIID = 11,
  NPPVjavascriptPushCallerBool = 12,
  NPPVpluginKeepLibraryInMemory = 13,
  NPPVpluginNeedsXEmbed = 14,
  // The answer is an NPObject* with a reference for the browser, which releases it when done.
  NPPVpluginScriptableNPObject = 15,
  NPPVformValue = 16,
  NPPVpluginUrlRequestsDisplayedBool = 17,
  NPPVpluginWantsAllNetworkStreams = 18,
  NPPVpluginNativeAccessibleAtkPlugId = 19,
  NPPVpluginCancelSrcStream = 20,
  NPPVsupportsAdvancedKeyHandling = 21,
  NPPVpluginUsesDOMForCursorBool = 22,
  NPPVpluginDrawingModel = 1000,
} NPPVariable;

// Values the plugin asks of the browser (NPN_GetValue).
typedef enum {
  // A separate numbering from NPPVariable: 15 is the page's window object here but the plugin's
  // scriptable object there.
  NPNVxDisplay = 1,
  NPNVxtAppContext = 2,
  NPNVnetscapeWindow = 3,
  NPNVjavascriptEnabledBool = 4,
  NPNVasdEnabledBool = 5,
  NPNVisOfflineBool = 6,
  NPNVserviceManager = 10,
  NPNVDOMElement = 11,
  NPNVDOMWindow = 12,
  NPNVToolkit = 13,
  NPNVSupportsXEmbedBool = 14,
  // For this and the plugin element the browser returns an object already retained for the caller,
  // who has to release it.
  NPNVWindowNPObject = 15,
  NPNVPluginElementNPObject = 16,
  NPNVSupportsWindowless = 17,
  NPNVprivateModeBool = 18,
  NPNVsupportsAdvancedKeyHandling = 21,
  NPNVdocumentOrigin = 22,
} NPNVariable;

typedef enum { NPNURLVCookie = 501, NPNURLVProxy = 502 } NPNURLVariable;
typedef enum { NPFocusNext = 0, NPFocusPrevious = 1 } NPFocusDirection;
typedef enum {
  // Counts on from 1, so the order of the names is part of the interface:
  // NPCoordinateSpaceFlippedScreen is 5.
  NPCoordinateSpacePlugin = 1,
  NPCoordinateSpaceWindow,
  NPCoordinateSpaceFlippedWindow,
  NPCoordinateSpaceScreen,
  NPCoordinateSpaceFlippedScreen,
} NPCoordinateSpace;

// One plugin instance: pdata belongs to the plugin, ndata to the browser.
typedef struct _NPP {
  // The browser passes the same NPP to each call for an instance, so this pointer is how the
  // plugin finds its own record again.
  void* pdata;
  void* ndata;
} NPP_t;
typedef NPP_t* NPP;

typedef struct _NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  // The expected length in bytes, or 0 when the browser does not know it.
  uint32_t end;
  uint32_t lastmodified;
  // The value the plugin gave with its geturlnotify or posturlnotify request, which lets it match
  // the stream to that request.
  void* notifyData;
  const char* headers;
} NPStream;

typedef struct _NPByteRange {
  // A negative offset counts back from the end of the stream.
  int32_t offset;
  uint32_t length;
  // Ranges form a linked list that ends with null.
  struct _NPByteRange* next;
} NPByteRange;

typedef struct _NPSavedData {
  int32_t len;
  // Passes to the browser when an instance is destroyed, so it has to come from the browser's
  // memalloc.
  void* buf;
} NPSavedData;

typedef struct _NPRect {
  // The order is top, left, bottom, right, unlike the Windows RECT, which starts with left. These
  // are edges and not sizes: left 10 and right 110 make a width of 100.
  uint16_t top;
  uint16_t left;
  uint16_t bottom;
  uint16_t right;
} NPRect;

// NPWindowTypeDrawable, value 2, is the windowless kind, where the plugin draws on a surface of
// the browser and has no window of its own.
typedef enum { NPWindowTypeWindow = 1, NPWindowTypeDrawable } NPWindowType;

// On Windows `window` is the HWND of the plugin's area (windowed plugins).
typedef struct _NPWindow {
  void* window;
  int32_t x;
  int32_t y;
  uint32_t width;
  uint32_t height;
  NPRect clipRect;
  NPWindowType type;
} NPWindow;

typedef struct _NPFullPrint {
  // Set by the plugin to say that it has done the printing; if it stays false, the browser asks
  // for an embedded print.
  NPBool pluginPrinted;
  NPBool printOne;
  void* platformPrint;
} NPFullPrint;

typedef struct _NPEmbedPrint {
  NPWindow window;
  void* platformPrint;
} NPEmbedPrint;

typedef struct _NPPrint {
  // Selects the union member: NP_FULL uses fullPrint and NP_EMBED uses embedPrint.
  uint16_t mode;
  union {
    NPFullPrint fullPrint;
    NPEmbedPrint embedPrint;
  } print;
} NPPrint;

// Windows event record given to NPP_HandleEvent.
typedef struct _NPEvent {
  uint16_t event;
  // Pointer-sized like the Windows message parameters, so handles and pointers fit on x86_64 too.
  uintptr_t wParam;
  uintptr_t lParam;
} NPEvent;

// ---- npruntime: scriptable objects, variants, identifiers ----

typedef struct NPObject NPObject;
// Both types are named ahead of their definitions because the function types below refer to them
// and NPClass in turn holds those functions.
typedef struct NPClass NPClass;

typedef struct _NPString {
  // The text need not end with NUL, so readers have to use UTF8Length, which counts bytes and not
  // characters.
  const NPUTF8* UTF8Characters;
  uint32_t UTF8Length;
} NPString;

typedef enum {
  // Void is 0, so a variant filled with zeros is a void one.
  NPVariantType_Void,
  NPVariantType_Null,
  NPVariantType_Bool,
  NPVariantType_Int32,
  NPVariantType_Double,
  NPVariantType_String,
  NPVariantType_Object,
} NPVariantType;

// A tagged union: type says which member of value may be read. A string or object variant can own
// memory or a reference, which releasevariantvalue gives back.
typedef struct _NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
} NPVariant;

// May allocate a larger structure as long as it begins with the NPObject header. The browser fills
// in the header after this returns.
typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, NPClass* aClass);
// Called when the last reference is gone; it has to free the object in the way that matches
// allocate.
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
// Called when the instance goes away while the object is still referenced. The object's memory
// stays until deallocate, but it must no longer use the browser objects it holds.
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
// The arguments stay the caller's. The result passes to the caller, so a string in it must come
// from the browser's memalloc and an object must carry its own reference.
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                                    uint32_t argCount, NPVariant* result);
// Runs when the object itself is called like a function, which is why there is no name.
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args,
                                           uint32_t argCount, NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name,
                                         const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
// The callee allocates the identifier array with the browser's memalloc, and the caller frees it.
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                       NPVariant* result);

enum : uint32_t {
  // Version 2 added enumerate and version 3 construct, so a browser reads those two members only
  // if the class states a high enough version.
  NP_CLASS_STRUCT_VERSION = 3,
};

// A table of callbacks shared by the objects of one kind. Objects point to it through _class, so
// it has to outlive them; static storage is the usual choice.
struct NPClass {
  uint32_t structVersion;
  // If null, the browser allocates a plain NPObject itself, and if deallocate is null, it frees
  // the object itself.
  NPAllocateFunctionPtr allocate;
  NPDeallocateFunctionPtr deallocate;
  NPInvalidateFunctionPtr invalidate;
  NPHasMethodFunctionPtr hasMethod;
  NPInvokeFunctionPtr invoke;
  NPInvokeDefaultFunctionPtr invokeDefault;
  NPHasPropertyFunctionPtr hasProperty;
  NPGetPropertyFunctionPtr getProperty;
  NPSetPropertyFunctionPtr setProperty;
  NPRemovePropertyFunctionPtr removeProperty;
  NPEnumerationFunctionPtr enumerate;
  NPConstructFunctionPtr construct;
};

// Every scriptable object starts with this header; the browser counts references.
struct NPObject {
  NPClass* _class;
  // Changed through retainobject and releaseobject, not by hand, since the browser runs deallocate
  // when it reaches zero.
  uint32_t referenceCount;
};

// ---- the plugin's function table (filled by NP_GetEntryPoints) ----

typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode,
                                  int16_t argc, char* argn[], char* argv[], NPSavedData* saved);
// Last call for an instance; through save the plugin may leave data that a later instance at the
// same place receives.
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
// May come many times for one instance, as the area is moved or resized, and with a null window
// handle when it goes away.
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream,
                                        NPBool seekable, uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* fname);
// Returns how many bytes the plugin can take now; the next write may offer more than that.
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
// Returns the number of bytes used. A negative value makes the browser end the stream with an
// error.
typedef int32_t (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32_t offset, int32_t len,
                                    void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint* platformPrint);
// On Windows the event pointer refers to an NPEvent. A nonzero result means that the event was
// handled.
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char* url, NPReason reason,
                                     void* notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void* ret_value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, NPNVariable variable, void* value);
typedef NPBool (*NPP_GotFocusPtr)(NPP instance, NPFocusDirection direction);
typedef void (*NPP_LostFocusPtr)(NPP instance);
typedef void (*NPP_URLRedirectNotifyPtr)(NPP instance, const char* url, int32_t status,
                                         void* notifyData);
typedef NPError (*NPP_ClearSiteDataPtr)(const char* site, uint64_t flags, uint64_t maxAge);
typedef char** (*NPP_GetSitesWithDataPtr)(void);

typedef struct _NPPluginFuncs {
  // Size in bytes of the table as its supplier knows it. Entries were added at the end over time,
  // so it shows which ones exist and must be checked before later entries are touched.
  uint16_t size;
  uint16_t version;
  NPP_NewProcPtr newp;
  NPP_DestroyProcPtr destroy;
  NPP_SetWindowProcPtr setwindow;
  NPP_NewStreamProcPtr newstream;
  NPP_DestroyStreamProcPtr destroystream;
  NPP_StreamAsFileProcPtr asfile;
  NPP_WriteReadyProcPtr writeready;
  NPP_WriteProcPtr write;
  NPP_PrintProcPtr print;
  NPP_HandleEventProcPtr event;
  NPP_URLNotifyProcPtr urlnotify;
  void* javaClass;
  NPP_GetValueProcPtr getvalue;
  NPP_SetValueProcPtr setvalue;
  NPP_GotFocusPtr gotfocus;
  NPP_LostFocusPtr lostfocus;
  NPP_URLRedirectNotifyPtr urlredirectnotify;
  NPP_ClearSiteDataPtr clearsitedata;
  NPP_GetSitesWithDataPtr getsiteswithdata;
} NPPluginFuncs;

// ---- the browser's function table (given to NP_Initialize) ----

typedef NPError (*NPN_GetURLProcPtr)(NPP instance, const char* url, const char* window);
typedef NPError (*NPN_PostURLProcPtr)(NPP instance, const char* url, const char* window,
                                      uint32_t len, const char* buf, NPBool file);
typedef NPError (*NPN_RequestReadProcPtr)(NPStream* stream, NPByteRange* rangeList);
typedef NPError (*NPN_NewStreamProcPtr)(NPP instance, NPMIMEType type, const char* window,
                                        NPStream** stream);
typedef int32_t (*NPN_WriteProcPtr)(NPP instance, NPStream* stream, int32_t len, void* buffer);
typedef NPError (*NPN_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPN_StatusProcPtr)(NPP instance, const char* message);
typedef const char* (*NPN_UserAgentProcPtr)(NPP instance);
// Memory that changes hands between plugin and browser has to come from here and go back through
// memfree, because the two may use different C runtimes.
typedef void* (*NPN_MemAllocProcPtr)(uint32_t size);
typedef void (*NPN_MemFreeProcPtr)(void* ptr);
typedef uint32_t (*NPN_MemFlushProcPtr)(uint32_t size);
typedef void (*NPN_ReloadPluginsProcPtr)(NPBool reloadPages);
typedef void* (*NPN_GetJavaEnvProcPtr)(void);
typedef void* (*NPN_GetJavaPeerProcPtr)(NPP instance);
typedef NPError (*NPN_GetURLNotifyProcPtr)(NPP instance, const char* url, const char* window,
                                           void* notifyData);
typedef NPError (*NPN_PostURLNotifyProcPtr)(NPP instance, const char* url, const char* window,
                                            uint32_t len, const char* buf, NPBool file,
                                            void* notifyData);
typedef NPError (*NPN_GetValueProcPtr)(NPP instance, NPNVariable variable, void* ret_value);
typedef NPError (*NPN_SetValueProcPtr)(NPP instance, NPPVariable variable, void* value);
typedef void (*NPN_InvalidateRectProcPtr)(NPP instance, NPRect* rect);
typedef void (*NPN_InvalidateRegionProcPtr)(NPP instance, NPRegion region);
typedef void (*NPN_ForceRedrawProcPtr)(NPP instance);
typedef NPIdentifier (*NPN_GetStringIdentifierProcPtr)(const NPUTF8* name);
typedef void (*NPN_GetStringIdentifiersProcPtr)(const NPUTF8** names, int32_t nameCount,
                                                NPIdentifier* identifiers);
typedef NPIdentifier (*NPN_GetIntIdentifierProcPtr)(int32_t intid);
typedef bool (*NPN_IdentifierIsStringProcPtr)(NPIdentifier identifier);
// Returns a copy that the caller frees with memfree; for an integer identifier the result is null.
typedef NPUTF8* (*NPN_UTF8FromIdentifierProcPtr)(NPIdentifier identifier);
typedef int32_t (*NPN_IntFromIdentifierProcPtr)(NPIdentifier identifier);
// The new object starts with a reference count of 1, which belongs to the caller.
typedef NPObject* (*NPN_CreateObjectProcPtr)(NPP npp, NPClass* aClass);
typedef NPObject* (*NPN_RetainObjectProcPtr)(NPObject* obj);
typedef void (*NPN_ReleaseObjectProcPtr)(NPObject* obj);
typedef bool (*NPN_InvokeProcPtr)(NPP npp, NPObject* obj, NPIdentifier methodName,
                                  const NPVariant* args, uint32_t argCount, NPVariant* result);
typedef bool (*NPN_InvokeDefaultProcPtr)(NPP npp, NPObject* obj, const NPVariant* args,
                                         uint32_t argCount, NPVariant* result);
// Runs the script with obj as its scope. The result is the caller's to release with
// releasevariantvalue.
typedef bool (*NPN_EvaluateProcPtr)(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
typedef bool (*NPN_GetPropertyProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName,
                                       NPVariant* result);
typedef bool (*NPN_SetPropertyProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName,
                                       const NPVariant* value);
typedef bool (*NPN_RemovePropertyProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName);
typedef bool (*NPN_HasPropertyProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName);
typedef bool (*NPN_HasMethodProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName);
// Frees what the variant holds, a string or an object reference, and not the NPVariant structure
// itself.
typedef void (*NPN_ReleaseVariantValueProcPtr)(NPVariant* variant);
typedef void (*NPN_SetExceptionProcPtr)(NPObject* obj, const NPUTF8* message);
typedef void (*NPN_PushPopupsEnabledStateProcPtr)(NPP npp, NPBool enabled);
typedef void (*NPN_PopPopupsEnabledStateProcPtr)(NPP npp);
typedef bool (*NPN_EnumerateProcPtr)(NPP npp, NPObject* obj, NPIdentifier** identifier,
                                     uint32_t* count);
// The one entry meant for calls from other threads: func runs later on the page thread, so
// userData has to live until then.
typedef void (*NPN_PluginThreadAsyncCallProcPtr)(NPP instance, void (*func)(void*),
                                                 void* userData);
typedef bool (*NPN_ConstructProcPtr)(NPP npp, NPObject* obj, const NPVariant* args,
                                     uint32_t argCount, NPVariant* result);
typedef NPError (*NPN_GetValueForURLPtr)(NPP npp, NPNURLVariable variable, const char* url,
                                         char** value, uint32_t* len);
typedef NPError (*NPN_SetValueForURLPtr)(NPP npp, NPNURLVariable variable, const char* url,
                                         const char* value, uint32_t len);
typedef NPError (*NPN_GetAuthenticationInfoPtr)(NPP npp, const char* protocol, const char* host,
                                                int32_t port, const char* scheme,
                                                const char* realm, char** username,
                                                uint32_t* ulen, char** password, uint32_t* plen);
// The interval is in milliseconds, and the returned ID is what unscheduletimer takes.
typedef uint32_t (*NPN_ScheduleTimerPtr)(NPP instance, uint32_t interval, NPBool repeat,
                                         void (*timerFunc)(NPP npp, uint32_t timerID));
typedef void (*NPN_UnscheduleTimerPtr)(NPP instance, uint32_t timerID);
typedef NPError (*NPN_PopUpContextMenuPtr)(NPP instance, NPMenu* menu);
typedef NPBool (*NPN_ConvertPointPtr)(NPP instance, double sourceX, double sourceY,
                                      NPCoordinateSpace sourceSpace, double* destX,
                                      double* destY, NPCoordinateSpace destSpace);
typedef NPBool (*NPN_HandleEventPtr)(NPP instance, void* event, NPBool handled);
typedef NPBool (*NPN_UnfocusInstancePtr)(NPP instance, NPFocusDirection direction);
typedef void (*NPN_URLRedirectResponsePtr)(NPP instance, void* notifyData, NPBool allow);

// The order of the members is the binary interface: the browser fills them by position, so none
// may be moved, removed or inserted in the middle.
typedef struct _NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;
  NPN_GetURLProcPtr geturl;
  NPN_PostURLProcPtr posturl;
  NPN_RequestReadProcPtr requestread;
  NPN_NewStreamProcPtr newstream;
  NPN_WriteProcPtr write;
  NPN_DestroyStreamProcPtr destroystream;
  NPN_StatusProcPtr status;
  NPN_UserAgentProcPtr uagent;
  NPN_MemAllocProcPtr memalloc;
  NPN_MemFreeProcPtr memfree;
  NPN_MemFlushProcPtr memflush;
  NPN_ReloadPluginsProcPtr reloadplugins;
  NPN_GetJavaEnvProcPtr getJavaEnv;
  NPN_GetJavaPeerProcPtr getJavaPeer;
  NPN_GetURLNotifyProcPtr geturlnotify;
  NPN_PostURLNotifyProcPtr posturlnotify;
  NPN_GetValueProcPtr getvalue;
  NPN_SetValueProcPtr setvalue;
  NPN_InvalidateRectProcPtr invalidaterect;
  NPN_InvalidateRegionProcPtr invalidateregion;
  NPN_ForceRedrawProcPtr forceredraw;
  NPN_GetStringIdentifierProcPtr getstringidentifier;
  NPN_GetStringIdentifiersProcPtr getstringidentifiers;
  NPN_GetIntIdentifierProcPtr getintidentifier;
  NPN_IdentifierIsStringProcPtr identifierisstring;
  NPN_UTF8FromIdentifierProcPtr utf8fromidentifier;
  NPN_IntFromIdentifierProcPtr intfromidentifier;
  NPN_CreateObjectProcPtr createobject;
  NPN_RetainObjectProcPtr retainobject;
  NPN_ReleaseObjectProcPtr releaseobject;
  NPN_InvokeProcPtr invoke;
  NPN_InvokeDefaultProcPtr invokeDefault;
  NPN_EvaluateProcPtr evaluate;
  NPN_GetPropertyProcPtr getproperty;
  NPN_SetPropertyProcPtr setproperty;
  NPN_RemovePropertyProcPtr removeproperty;
  NPN_HasPropertyProcPtr hasproperty;
  NPN_HasMethodProcPtr hasmethod;
  NPN_ReleaseVariantValueProcPtr releasevariantvalue;
  NPN_SetExceptionProcPtr setexception;
  NPN_PushPopupsEnabledStateProcPtr pushpopupsenabledstate;
  NPN_PopPopupsEnabledStateProcPtr poppopupsenabledstate;
  NPN_EnumerateProcPtr enumerate;
  NPN_PluginThreadAsyncCallProcPtr pluginthreadasynccall;
  NPN_ConstructProcPtr construct;
  NPN_GetValueForURLPtr getvalueforurl;
  NPN_SetValueForURLPtr setvalueforurl;
  NPN_GetAuthenticationInfoPtr getauthenticationinfo;
  NPN_ScheduleTimerPtr scheduletimer;
  NPN_UnscheduleTimerPtr unscheduletimer;
  NPN_PopUpContextMenuPtr popupcontextmenu;
  NPN_ConvertPointPtr convertpoint;
  NPN_HandleEventPtr handleevent;
  NPN_UnfocusInstancePtr unfocusinstance;
  NPN_URLRedirectResponsePtr urlredirectresponse;
} NPNetscapeFuncs;

// Exports of a plugin DLL. The browser resolves them by these undecorated names.
typedef NPError(NP_EXPORT_CALL* NP_GetEntryPointsFunc)(NPPluginFuncs* pluginFuncs);
typedef NPError(NP_EXPORT_CALL* NP_InitializeFunc)(NPNetscapeFuncs* browserFuncs);
typedef NPError(NP_EXPORT_CALL* NP_ShutdownFunc)(void);
typedef const char*(NP_EXPORT_CALL* NP_GetMIMEDescriptionFunc)(void);

}  // extern "C"

#if defined(_WIN32) && !defined(_WIN64)
// Two 16-bit fields and 19 pointers: 4 + 19 * 4 = 80.
static_assert(sizeof(NPPluginFuncs) == 80, "plugin function table of the 32-bit interface");
// Two 16-bit fields and 55 pointers: 4 + 55 * 4 = 224.
static_assert(sizeof(NPNetscapeFuncs) == 224, "browser function table of the 32-bit interface");
#elif defined(_WIN64)
// The pointers need 8-byte alignment, so 4 bytes of padding follow the two 16-bit fields: 8 + 19 *
// 8 = 160.
static_assert(sizeof(NPPluginFuncs) == 160, "plugin function table of the 64-bit interface");
// With the same padding, 8 + 55 * 8 = 448.
static_assert(sizeof(NPNetscapeFuncs) == 448, "browser function table of the 64-bit interface");
#endif

// ---- variant helpers (the interface's own macros, as inline functions) ----

inline void VOID_TO_NPVARIANT(NPVariant& v) {
  // Like the other helpers, this overwrites the variant without releasing its old value, so a
  // string or object held there has to be released first.
  v.type = NPVariantType_Void;
  v.value.objectValue = nullptr;
}
inline void NULL_TO_NPVARIANT(NPVariant& v) {
  v.type = NPVariantType_Null;
  v.value.objectValue = nullptr;
}
inline void BOOLEAN_TO_NPVARIANT(bool b, NPVariant& v) {
  v.type = NPVariantType_Bool;
  v.value.boolValue = b;
}
inline void INT32_TO_NPVARIANT(int32_t i, NPVariant& v) {
  v.type = NPVariantType_Int32;
  v.value.intValue = i;
}
inline void DOUBLE_TO_NPVARIANT(double d, NPVariant& v) {
  v.type = NPVariantType_Double;
  v.value.doubleValue = d;
}
inline void STRINGN_TO_NPVARIANT(const char* text, uint32_t length, NPVariant& v) {
  // Stores the pointer without copying the text. If the variant goes to the browser as a result,
  // the text must come from memalloc, because the browser frees it.
  v.type = NPVariantType_String;
  v.value.stringValue.UTF8Characters = text;
  v.value.stringValue.UTF8Length = length;
}
inline void OBJECT_TO_NPVARIANT(NPObject* object, NPVariant& v) {
  // Does not retain the object. Releasing the variant drops one reference, so the caller has to
  // own one to give away.
  v.type = NPVariantType_Object;
  v.value.objectValue = object;
}
