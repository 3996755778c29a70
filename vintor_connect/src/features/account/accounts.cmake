# Line accounts: the record type, the repository and the accounts notifier with its accessors.
# Included from vintor_connect/src/CMakeLists.txt beside the vault's own CMakeLists.txt.
set(_accounts_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(vintor_account_model STATIC
  ${_accounts_dir}/domain/sip_account_model.h ${_accounts_dir}/domain/sip_account_model.cpp)
target_include_directories(vintor_account_model PUBLIC ${PROJECT_SOURCE_DIR}/vintor_connect/src)
target_link_libraries(vintor_account_model PUBLIC Qt6::Core vintor_sip morvane_data)

add_library(vintor_accounts STATIC
  ${_accounts_dir}/data/account_repository.h ${_accounts_dir}/data/account_repository.cpp
  ${_accounts_dir}/data/accounts_notifier.h ${_accounts_dir}/data/accounts_notifier.cpp
  ${_accounts_dir}/data/call_account.h ${_accounts_dir}/data/call_account.cpp
  ${_accounts_dir}/data/account_providers.h ${_accounts_dir}/data/account_providers.cpp)
target_include_directories(vintor_accounts PUBLIC ${PROJECT_SOURCE_DIR}/vintor_connect/src)
target_link_libraries(vintor_accounts
  PUBLIC Qt6::Core QCoro6::Core vintor_account_model vintor_account_data vintor_centrals
         vintor_call vintor_state morvane_core morvane_data morvane_storage
  PRIVATE vintor_diagnostics)

if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_subdirectory(${_accounts_dir}/tests ${CMAKE_CURRENT_BINARY_DIR}/features/account/tests)
  add_subdirectory(${PROJECT_SOURCE_DIR}/vintor_connect/tests/e2e
                   ${PROJECT_BINARY_DIR}/vintor_connect/tests/e2e)
endif()
