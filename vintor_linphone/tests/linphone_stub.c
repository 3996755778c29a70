/* Stands in for a liblinphone that has only the first entry point of the table. */
void *linphone_logging_service_get(void) { return 0; }
