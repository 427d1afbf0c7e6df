// The text-screen toolkit; its modules land here.
