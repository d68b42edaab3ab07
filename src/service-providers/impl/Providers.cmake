# orlo_service_provider(name SOURCES ... [CONVERSIONS])
# One provider library: the shared machinery, its own table, and its exports.
function(orlo_service_provider target)
  cmake_parse_arguments(A "CONVERSIONS" "" "SOURCES" ${ARGN})
  orlo_shared_library(${target} SOURCES ${A_SOURCES} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ProviderExports.cpp)
  target_link_libraries(${target} PRIVATE service-provider-impl)
  set(_symbols
    ServiceProviderGetModulesRootDirectory ServiceProviderSetModulesRootDirectory ServiceProviderLoadModule
    ServiceProviderPreloadForceModules ServiceProviderGetServiceObject ServiceProviderRegService
    ServiceProviderUnregService ServiceProviderRegChild ServiceProviderCleanup
    SLGetAtomFromString SLGetAtomFromStringW SLGetStringFromAtom
    IsSingletonStaticDataStorageAvailable CreateSingletonStaticData GetSingletonStaticData
    DestroySingletonStaticData CleanupSingletonStaticDataStorage NotyfySingletonOnDestroyStaticData
    __GetServiceProviderModuleInstance)
  if(A_CONVERSIONS)
    list(APPEND _symbols SLConvertACPToUnicode_SDBased SLConvertUnicodeToACP_SDBased
      SLConvertUTF8ToUTF16_SDBased SLConvertUTF16ToUTF8_SDBased)
  endif()
  orlo_exports(${target} SYMBOLS ${_symbols} CXX "ServiceObjectException*" "typeinfo for ServiceObjectException"
    "typeinfo name for ServiceObjectException")
  # Calls inside the library bind to its own definitions, never to another
  # provider's exports of the same name.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  add_dependencies(${target} atom-table)
endfunction()
