// The service "OnlineConvertService": converts one file through the online
// conversion server. Every failure of a conversion is raised as a
// ServiceObjectException, never returned.
#pragma once

#include "creator-logic/ConvertFileTaskContext.h"
#include "service-common/so_declare.h"
#include "task/TaskController.h"

SO_INTERFACE_BEGIN(OnlineConvertService)
SO_METHOD(0, IsAvailableExtension, (const wchar_t*, const wchar_t*, bool*))
SO_METHOD(1, GetAvailableExtensions, (const wchar_t**, const wchar_t*))
SO_METHOD(2, ConvertFileToPDF, (const OnlineServicesConvertFileTaskContext*, TaskController*))
SO_METHOD(3, ConvertPDFToFile, (const OnlineServicesConvertFileTaskContext*, TaskController*))
SO_METHOD(4, GetConvertPathTo, (const wchar_t**))
SO_INTERFACE_END(OnlineConvertService)

SO_CHECK_METHOD_POSITION(OnlineConvertService, IsAvailableExtension, 0);
SO_CHECK_METHOD_POSITION(OnlineConvertService, GetAvailableExtensions, 1);
SO_CHECK_METHOD_POSITION(OnlineConvertService, ConvertFileToPDF, 2);
SO_CHECK_METHOD_POSITION(OnlineConvertService, ConvertPDFToFile, 3);
SO_CHECK_METHOD_POSITION(OnlineConvertService, GetConvertPathTo, 4);
