// Commands of this family are added here.
