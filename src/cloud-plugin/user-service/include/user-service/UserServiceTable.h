// The user service's data types and operations, one row each; the classes,
// their field tables and the bindings' operations are generated from here.
//
// RECORD(Name) FIELD(Field, "Element", Kind, NestedType)... END(Name): a
// record type, fields in their writing order (`_` for no nested type).
// ARRAY(Name, ListField, "ItemElement", ItemKind, ItemType): an array type.
// OPERATION(RequestElement, DataStruct, ResultKind, ResultType): an operation
// with its request wrapper (field `data`) and response wrapper (field named
// by the request element and "Result").
#pragma once

// Takes FIELD as a parameter, so the four rows expand in whatever way the surrounding record does.
// They come after a record's own fields, so SessionId precedes Version in
// AuthorizedBaseDataResponse. Eight response records include them, each with its own copy and no
// common base class: code that reads ResultCode from several kinds of response has to be a
// template, as a pointer to BaseDataResponse does not fit the others. Result is a Boolean and
// ResultCode a Number; either can be unset.
#define USER_SERVICE_COMMON_RESULT(FIELD)  \
  FIELD(Version, "Version", String, _)     \
  FIELD(Result, "Result", Boolean, _)      \
  FIELD(ResultInfo, "ResultInfo", String, _) \
  FIELD(ResultCode, "ResultCode", Number, _)

// The arrays of strings, and the arrays of records (after their records).
#define USER_SERVICE_STRING_ARRAYS(ARRAY) ARRAY(ArrayOfString, string, "string", String, _)
// Separate from the string arrays because the declarations form a chain: ArrayOfString, then
// AuthorizedGetUserFileData, which holds one in PageUrls, then this array of that record, then
// AuthorizedGetUserFilesDataResponse, which holds the array. An array whose items come from
// USER_SERVICE_RECORDS cannot be added here, since its item class would not be declared yet. The
// list field has the same name as the item type, so the list is read with
// FilesInfo()->AuthorizedGetUserFileData().
#define USER_SERVICE_RECORD_ARRAYS(ARRAY) \
  ARRAY(ArrayOfAuthorizedGetUserFileData, AuthorizedGetUserFileData, "AuthorizedGetUserFileData", Nested, \
        AuthorizedGetUserFileData)

// Records come after the records and arrays they hold: the file records
// before the arrays of records, the others after them.
#define USER_SERVICE_FILE_RECORDS(RECORD, FIELD, END)                     \
  RECORD(BaseDataResponse) USER_SERVICE_COMMON_RESULT(FIELD) END(BaseDataResponse) \
  RECORD(AuthorizedBaseDataResponse)                                      \
    FIELD(SessionId, "SessionId", String, _)                              \
    USER_SERVICE_COMMON_RESULT(FIELD) END(AuthorizedBaseDataResponse)     \
  RECORD(AuthorizedGetUserFileData)                                       \
    FIELD(ID_, "ID", Number, _)                                           \
    FIELD(CreateDate, "CreateDate", Date, _)                              \
    FIELD(Status, "Status", Enumeration, _)                               \
    FIELD(Type, "Type", String, _)                                        \
    FIELD(DownloadUrl, "DownloadUrl", String, _)                          \
    FIELD(PageUrls, "PageUrls", Array, ArrayOfString)                     \
    FIELD(OpenUrl, "OpenUrl", String, _)                                  \
    FIELD(FileGuid, "FileGuid", String, _)                                \
    FIELD(FileName, "FileName", String, _)                                \
    FIELD(Size_, "Size", Number, _) END(AuthorizedGetUserFileData)

// Rows are in writing order, and records that look alike differ in it: GetUserFileDataStruct has
// SessionId before ID, DeleteUserFileDataStruct has ID first. Sorting or aligning them changes the
// XML. The C++ name may differ from the element, as ID_ does from "ID", and the element is what is
// written. Units differ too: the file list gives StorageSizeInMB, the storage query gives bytes,
// so 5120 in the first equals 5120 * 1048576 = 5368709120 in the second. A record that holds
// another has to stand below it.
#define USER_SERVICE_RECORDS(RECORD, FIELD, END)                          \
  RECORD(AuthorizedGetUserFilesDataResponse)                              \
    FIELD(StorageSizeInMB, "StorageSizeInMB", Number, _)                  \
    FIELD(FilesInfo, "FilesInfo", Array, ArrayOfAuthorizedGetUserFileData) \
    USER_SERVICE_COMMON_RESULT(FIELD) END(AuthorizedGetUserFilesDataResponse) \
  RECORD(IsUniqueDataStruct) FIELD(Login, "Login", String, _) END(IsUniqueDataStruct) \
  RECORD(CreateUserDataStruct)                                            \
    FIELD(Login, "Login", String, _)                                      \
    FIELD(Password, "Password", String, _)                                \
    FIELD(Language, "Language", String, _)                                \
    FIELD(Source, "Source", String, _)                                    \
    FIELD(OptIn, "OptIn", Boolean, _)                                     \
    FIELD(Params, "Params", String, _) END(CreateUserDataStruct)          \
  RECORD(SignInDataStruct)                                                \
    FIELD(Login, "Login", String, _)                                      \
    FIELD(Password, "Password", String, _) END(SignInDataStruct)          \
  RECORD(SignOutDataStruct) FIELD(SessionId, "SessionId", String, _) END(SignOutDataStruct) \
  RECORD(RecoverPasswordDataStruct) FIELD(Login, "Login", String, _) END(RecoverPasswordDataStruct) \
  RECORD(ChangePasswordDataStruct)                                        \
    FIELD(Password, "Password", String, _)                                \
    FIELD(NewPassword, "NewPassword", String, _)                          \
    FIELD(SessionId, "SessionId", String, _) END(ChangePasswordDataStruct) \
  RECORD(GetUserFilesDataStruct)                                          \
    FIELD(Language, "Language", String, _)                                \
    FIELD(SessionId, "SessionId", String, _) END(GetUserFilesDataStruct)  \
  RECORD(GetUserFileDataStruct)                                           \
    FIELD(SessionId, "SessionId", String, _)                              \
    FIELD(ID_, "ID", Number, _) END(GetUserFileDataStruct)                \
  RECORD(DeleteUserFileDataStruct)                                        \
    FIELD(ID_, "ID", Number, _)                                           \
    FIELD(SessionId, "SessionId", String, _) END(DeleteUserFileDataStruct) \
  RECORD(StorageSizeInfoDataStruct)                                       \
    FIELD(SessionId, "SessionId", String, _)                              \
    FIELD(Language, "Language", String, _) END(StorageSizeInfoDataStruct) \
  RECORD(RenameUserFileDataStruct)                                        \
    FIELD(ID_, "ID", Number, _)                                           \
    FIELD(SessionId, "SessionId", String, _)                              \
    FIELD(FileName, "FileName", String, _) END(RenameUserFileDataStruct)  \
  RECORD(FileHashDataStruct)                                              \
    FIELD(ID_, "ID", Number, _)                                           \
    FIELD(SessionId, "SessionId", String, _) END(FileHashDataStruct)      \
  RECORD(GetUserInfoDataStruct) FIELD(SessionId, "SessionId", String, _) END(GetUserInfoDataStruct) \
  RECORD(UpdateUserInfoDataStruct)                                        \
    FIELD(SessionId, "SessionId", String, _)                              \
    FIELD(FirstName, "FirstName", String, _)                              \
    FIELD(LastName, "LastName", String, _)                                \
    FIELD(LanguageISO2, "LanguageISO2", String, _) END(UpdateUserInfoDataStruct) \
  RECORD(GetAccountInfoDataStruct) FIELD(Login, "Login", String, _) END(GetAccountInfoDataStruct) \
  RECORD(GetUserFileDataResponse)                                         \
    FIELD(UserFileInfo, "UserFileInfo", Nested, AuthorizedGetUserFileData) \
    USER_SERVICE_COMMON_RESULT(FIELD) END(GetUserFileDataResponse)        \
  RECORD(StorageSizeInfoDataResponse)                                     \
    FIELD(StorageSizeInBytes, "StorageSizeInBytes", Number, _)            \
    FIELD(UsedStorageSizeInBytes, "UsedStorageSizeInBytes", Number, _)    \
    USER_SERVICE_COMMON_RESULT(FIELD) END(StorageSizeInfoDataResponse)    \
  RECORD(FileHashDataResponse)                                            \
    FIELD(FileHash, "FileHash", String, _)                                \
    USER_SERVICE_COMMON_RESULT(FIELD) END(FileHashDataResponse)           \
  RECORD(GetUserInfoDataResponse)                                         \
    FIELD(AccountType, "AccountType", Number, _)                          \
    FIELD(Email, "Email", String, _)                                      \
    FIELD(FirstName, "FirstName", String, _)                              \
    FIELD(LastName, "LastName", String, _)                                \
    FIELD(LanguageISO2, "LanguageISO2", String, _)                        \
    USER_SERVICE_COMMON_RESULT(FIELD) END(GetUserInfoDataResponse)        \
  RECORD(UpdateUserInfoDataResponse)                                      \
    FIELD(FirstName, "FirstName", String, _)                              \
    FIELD(LastName, "LastName", String, _)                                \
    FIELD(LanguageISO2, "LanguageISO2", String, _)                        \
    USER_SERVICE_COMMON_RESULT(FIELD) END(UpdateUserInfoDataResponse)

// One row yields a request class, a response class, a spec function and two methods on each
// binding. The row GetAccountInfo gives the request GetAccountInfo with the field data, and
// GetAccountInfoResponse with the field GetAccountInfoResult; its kind is String, so that result
// is a plain optional text where the other rows give a record. The operation's name does not
// determine its data type: GetUserFileInfoStruct carries GetUserFileDataStruct, and
// GetUserFileHashStruct carries FileHashDataStruct. Data and result types must already be
// declared, so the wrappers are expanded last.
#define USER_SERVICE_OPERATIONS(OPERATION)                                                   \
  OPERATION(IsUniqueStruct, IsUniqueDataStruct, Nested, BaseDataResponse)                    \
  OPERATION(CreateUserStruct, CreateUserDataStruct, Nested, BaseDataResponse)                \
  OPERATION(SignInStruct, SignInDataStruct, Nested, AuthorizedBaseDataResponse)              \
  OPERATION(SignOutStruct, SignOutDataStruct, Nested, BaseDataResponse)                      \
  OPERATION(RecoverPasswordStruct, RecoverPasswordDataStruct, Nested, BaseDataResponse)      \
  OPERATION(ChangePasswordStruct, ChangePasswordDataStruct, Nested, BaseDataResponse)        \
  OPERATION(GetUserFilesStruct, GetUserFilesDataStruct, Nested, AuthorizedGetUserFilesDataResponse) \
  OPERATION(GetUserFileInfoStruct, GetUserFileDataStruct, Nested, GetUserFileDataResponse)   \
  OPERATION(DeleteUserFileStruct, DeleteUserFileDataStruct, Nested, BaseDataResponse)        \
  OPERATION(StorageSizeInfoStruct, StorageSizeInfoDataStruct, Nested, StorageSizeInfoDataResponse) \
  OPERATION(RenameUserFileStruct, RenameUserFileDataStruct, Nested, BaseDataResponse)        \
  OPERATION(GetUserFileHashStruct, FileHashDataStruct, Nested, FileHashDataResponse)         \
  OPERATION(GetUserInfoStruct, GetUserInfoDataStruct, Nested, GetUserInfoDataResponse)       \
  OPERATION(UpdateUserInfoStruct, UpdateUserInfoDataStruct, Nested, UpdateUserInfoDataResponse) \
  OPERATION(GetAccountInfo, GetAccountInfoDataStruct, String, _)

// The request and response wrappers of one operation, through the
// US_RECORD, US_FIELD and US_END that the including code defines.
#define USER_SERVICE_WRAPPERS(Op, Data, ResultKind, ResultType)                  \
  US_RECORD(Op) US_FIELD(data, "data", Nested, Data) US_END(Op)                  \
  US_RECORD(Op##Response) US_FIELD(Op##Result, #Op "Result", ResultKind, ResultType) US_END(Op##Response)

// Every type in declaration order, through the including code's US_RECORD,
// US_FIELD and US_END and the given ARRAY.
#define USER_SERVICE_TYPES(ARRAY)                        \
  USER_SERVICE_STRING_ARRAYS(ARRAY)                      \
  USER_SERVICE_FILE_RECORDS(US_RECORD, US_FIELD, US_END) \
  USER_SERVICE_RECORD_ARRAYS(ARRAY)                      \
  USER_SERVICE_RECORDS(US_RECORD, US_FIELD, US_END)      \
  USER_SERVICE_OPERATIONS(USER_SERVICE_WRAPPERS)
