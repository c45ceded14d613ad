// Database access and schema update.
