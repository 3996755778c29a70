// Stands in for a liblinphone that has only the first entry point of the table.
extern "C" void *linphone_logging_service_get()
{
    return nullptr;
}
